/*
 * Checks how many workers the pages of a PDF are shared among. The fixture writes a script named
 * qpdf into a scratch folder that RUVO_BIN_DIR points to, and each run of it adds to a log. The
 * tests can therefore check both the number returned and how often the pages were counted.
 */
#include "engines/pdf/render/page_share_count.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

// A stand-in qpdf that notes each run and answers a page count, or fails.
class PageSharesFor : public ::testing::Test
{
  protected:
    void install(const std::string& answer, int exit_code)
    {
        testing::write_script(bin_ / "qpdf", "echo run >> '" + log().native() + "'\necho '" + answer + "'\nexit " +
                                                 std::to_string(exit_code));
    }
    fs::path log() const { return scratch_ / "log"; }
    // A run appends "run" and a newline, four bytes, so a log of 16 bytes means 4 runs.
    int runs() const { return fs::exists(log()) ? static_cast<int>(testing::read_file(log()).size() / 4) : 0; }

    ScratchDir bin_;
    ScratchDir scratch_;
    // Declared after bin_, since members are built in order and this one needs its path.
    ScopedEnv bin_env_{"RUVO_BIN_DIR", bin_.path()};
};

TEST_F(PageSharesFor, NoMoreWorkersThanPagesAndAsManyAsWantedWhenTheCountFails)
{
    struct Case {
        const char* answer;
        int exit_code;
        std::size_t wanted;
        std::size_t shares;
    };
    // A count of zero pages still gives one share.
    const Case cases[] = {
        {"3", 0, 4, 3},
        {"9", 0, 4, 4},
        {"0", 0, 4, 1},
        {"qpdf: not a PDF", 2, 4, 4},
    };
    for (const Case& c : cases) {
        install(c.answer, c.exit_code);
        EXPECT_EQ(page_shares_for("/d/a.pdf", c.wanted), c.shares) << c.answer;
    }
    EXPECT_EQ(runs(), 4);
}

TEST_F(PageSharesFor, OneWorkerWantedCountsNoPages)
{
    install("3", 0);
    EXPECT_EQ(page_shares_for("/d/a.pdf", 1), 1U);
    EXPECT_EQ(page_shares_for("/d/a.pdf", 0), 1U);
    EXPECT_EQ(runs(), 0);
}

} // namespace
} // namespace ruvo
