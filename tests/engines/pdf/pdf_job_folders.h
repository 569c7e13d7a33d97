#pragma once
// The folders a PDF job test runs in: "in" for its inputs, "out" for the job's outputs
// and "temp", where TMPDIR points from SetUp on (once the test's own folders are made
// elsewhere) so that work folders and ".part" files land where the test sees them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class PdfJobFolders : public ::testing::Test
{
  protected:
    void SetUp() override { temp_env.emplace("TMPDIR", temp.path().string()); }

    // The job wrote no output and left nothing behind.
    void expect_nothing_left() const
    {
        EXPECT_EQ(out.names(), std::vector<std::string>{});
        EXPECT_EQ(temp.names(), std::vector<std::string>{});
    }

    ScratchDir in;
    ScratchDir out;
    ScratchDir temp;
    std::optional<ScopedEnv> temp_env;
};

} // namespace ruvo::testing
