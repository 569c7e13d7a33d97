// compress with a resolution: pictures shrunk in a work folder, then qpdf.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;

// One 600 × 300 RGB picture shown 144 pt (2 in) wide.
std::string picture_pdf()
{
    // Three bytes per pixel, 540,000 in all, each the same mid grey.
    const std::string pixels(std::size_t{600} * 300 * 3, '\x80');
    // The matrix shows 600 pixels across 144 pt, or 2 inches, and 300 pixels down 72 pt, or 1
    // inch: 300 dpi both ways, so a limit of 150 has something to shrink.
    return testing::picture_page_pdf("216 144", 600, 300, pixels, "q 144 0 0 72 36 36 cm /Im0 Do Q");
}

class CompressPdf : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        // The override hides the base SetUp, so it must be called here for the job folders to be
        // prepared.
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    // Runs one compress job into the output folder and returns the paths it wrote. Without a dpi
    // the key is left out of the options altogether, not written as null.
    std::vector<fs::path> run(const fs::path& pdf, std::optional<std::uint32_t> dpi, const char* level = "medium")
    {
        json options = {{"op", "compress"}, {"level", level}};
        if (dpi) options["dpi"] = *dpi;
        return run_pdf_job({pdf}, out.path(), options, [this](double p) { progress.push_back(p); }, {});
    }

    // Values in the order the job reported them. They add up over several runs in one test, since
    // run() does not clear them.
    std::vector<double> progress;
};

TEST_F(CompressPdf, ShrinksPicturesThenCompressesAndLeavesNoWorkFolder)
{
    const fs::path input = in.write("photo.pdf", picture_pdf());
    const auto written = run(input, 150);
    ASSERT_EQ(written, std::vector<fs::path>{out / "photo (compressed).pdf"});
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string images = checked_tool("pdfimages", {"-list", written[0].string()});
    // 150 dpi over 2 × 1 inches gives 300 × 150 pixels. The spaces follow the column layout of the
    // pdfimages table, so the match depends on them.
    EXPECT_NE(images.find(" image     300   150 "), std::string::npos) << images;
    EXPECT_EQ(progress.front(), 0.6);
    EXPECT_TRUE(temp.names().empty());
    EXPECT_LT(fs::file_size(written[0]), fs::file_size(input));
}

// qpdf's object and cross-reference streams cost more than they save on a PDF this
// small: the result would grow, so the input's own bytes are kept.
TEST_F(CompressPdf, NeverHandsBackAFileBiggerThanTheInput)
{
    const std::string tiny = testing::assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    });
    const fs::path input = in.write("tiny.pdf", tiny);
    for (const char* level : {"high", "medium", "low"}) {
        SCOPED_TRACE(level);
        const auto written = run(input, std::nullopt, level);
        ASSERT_EQ(written.size(), 1U);
        // The exact bytes are compared, since a rewritten file of equal size would pass a size
        // check. The path comes from the run because earlier rounds have already written into the
        // same folder.
        EXPECT_EQ(testing::read_file(written[0]), tiny);
        checked_tool("qpdf", {"--check", written[0].string()});
    }
}

TEST_F(CompressPdf, APasswordProtectedPdfFailsBeforeQpdfAndLeavesNothing)
{
    const fs::path plain = in.write("plain.pdf", picture_pdf());
    const fs::path locked = in / "locked.pdf";
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()});
    try {
        run(locked, 150);
        // Reached only when no exception was thrown; without it a successful run would skip the
        // message check unnoticed.
        ADD_FAILURE() << "compressed a PDF that needs a password";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Unsupported or damaged file: this PDF is password-protected; unlock it first");
    }
    // No progress value at all shows that the job failed before its first reported step.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(temp.names().empty());
}

} // namespace
} // namespace ruvo
