#pragma once
// What every PDF test through ruvo-harness starts from: a fake home with "in", "out"
// and "tmp" folders (TMPDIR points at "tmp", so work folders and ".part" files land
// where the test sees them) and the laid-out program folder as the one the harness
// searches. Skipped where `make setup` has not laid the program folder out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake_home.h"
#include "support/live_harness.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class PdfHarnessTest : public ::testing::Test
{
  protected:
    // Files besides PDFium that the suite needs in the program folder.
    explicit PdfHarnessTest(std::vector<std::filesystem::path> needed = {}) : needed_(std::move(needed)) {}

    void SetUp() override
    {
        const char* found = std::getenv("RUVO_TEST_PROGRAMS");
        needed_.push_back(std::filesystem::path("pdfium") / "libpdfium.so");
        for (const auto& file : needed_) {
            if (found == nullptr || !std::filesystem::exists(std::filesystem::path(found) / file))
                GTEST_SKIP() << "the program folder is not laid out (run make setup)";
        }
        programs = found;
        use_programs(programs);
        for (const std::filesystem::path& folder : {in, out, tmp})
            std::filesystem::create_directories(folder);
        tmp_env = std::make_unique<ScopedEnv>("TMPDIR", tmp.string());
    }

    // The program folder the harness searches from now on.
    void use_programs(const std::filesystem::path& folder)
    {
        bin_env.reset();
        bin_env = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", folder.string());
    }

    // Nothing but the outputs: no ".part" file, no work folder.
    void expect_only(const std::vector<std::string>& outputs)
    {
        EXPECT_EQ(names_in(out), outputs);
        EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
    }

    FakeHome home;
    std::filesystem::path in = home.path() / "in";
    std::filesystem::path out = home.path() / "out";
    std::filesystem::path tmp = home.path() / "tmp";
    std::filesystem::path programs;
    std::unique_ptr<ScopedEnv> bin_env;
    std::unique_ptr<ScopedEnv> tmp_env;

  private:
    std::vector<std::filesystem::path> needed_;
};

} // namespace ruvo::testing
