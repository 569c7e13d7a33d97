// Outputs written into a folder whose file system fills up on the way: qpdf ends as if
// all went well, PDFium's writes fail; either way the job fails in words and no output
// is left behind, whole-looking or not.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/small_disk.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

// A page that shows a 400 × 400 picture of noise, which no compression shrinks: far
// more than the room left.
std::string large_pdf()
{
    std::string pixels(std::size_t{400} * 400 * 3, '\0');
    std::uint32_t state = 12345;
    for (char& sample : pixels) {
        state = state * 1103515245U + 12345U;
        sample = static_cast<char>(state >> 24);
    }
    return testing::picture_page_pdf("612 792", 400, 400, pixels,
                                     "q 400 0 0 400 100 300 cm /Im0 Do Q BT /F1 24 Tf 72 100 Td (Smith) Tj ET");
}

class FullOutputFolder : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
        // A file system of its own for the output folder; only where this run may mount one.
        if (::mount("tmpfs", out.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
        mounted_ = true;
        // Leave a few kilobytes free.
        out.write("filler", std::string(std::size_t{248} * 1024, 'x'));
    }
    void TearDown() override
    {
        if (mounted_) ::umount2(out.path().c_str(), MNT_DETACH);
    }

    bool mounted_ = false;
};

TEST_F(FullOutputFolder, OutputsThatDoNotFitFailInWordsAndLeaveNothing)
{
    const fs::path input = in.write("big.pdf", large_pdf());
    // repair: qpdf writes the file; redact: PDFium does.
    for (const json& options : {json{{"op", "repair"}}, json{{"op", "redact"}, {"terms", {"Smith"}}}}) {
        try {
            run_pdf_job({input}, out.path(), options, {}, {});
            ADD_FAILURE() << options.dump() << " succeeded";
        } catch (const EngineError& error) {
            EXPECT_STREQ(error.what(), "There is not enough space in the output folder") << options.dump();
        }
        EXPECT_EQ(out.names(), std::vector<std::string>{"filler"}) << options.dump();
        EXPECT_EQ(temp.names(), std::vector<std::string>{}) << options.dump();
    }
}

// On a disk file system, which takes part of a write that does not fit, qpdf's merge
// fails half-way with its own report of the system's reason.
class FullOutputDisk : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }
};

TEST_F(FullOutputDisk, AMergeThatDoesNotFitFailsInWordsAndLeavesNothing)
{
    const fs::path a = in.write("a.pdf", large_pdf());
    const fs::path b = in.write("b.pdf", large_pdf());
    const testing::SmallDisk disk(out.path(), in / "disk.img", std::uint64_t{4} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    disk.fill_leaving(std::uintmax_t{300} << 10);
    EXPECT_EQ(testing::error_text([&] {
                  run_pdf_job({a, b}, out.path(), {{"op", "merge"}}, {}, {});
              }),
              "There is not enough space in the output folder");
    EXPECT_EQ(out.names(), (std::vector<std::string>{"filler", "lost+found"}));
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
