#pragma once
// What every test of a real program in the program folder starts from: RUVO_BIN_DIR
// points at the folder laid out by scripts/provision-bin for the length of the test.
// Skipped outside ctest, where there is no such folder.

#include <gtest/gtest.h>

#include <memory>

#include "engines/docs/doc_test_tools.h"
#include "support/processes.h"

namespace ruvo::testing
{

class ProgramFolderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const auto programs = test_programs();
        if (!programs) GTEST_SKIP() << "RUVO_TEST_PROGRAMS is not set (run through ctest)";
        bin_ = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", programs->native());
    }

  private:
    std::unique_ptr<ScopedEnv> bin_;
};

} // namespace ruvo::testing
