// Stamping and cropping end to end through ruvo-harness: the real command, queue and
// PDFium on PDFs written by hand and pictures made by ImageMagick, the outputs judged
// by poppler and qpdf.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/picture_tools.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::LiveHarness;
using testing::names_in;
using testing::ScopedEnv;

// Adds to the common PDF fixture a fonts folder that the test controls and two text PDFs, whose
// page counts of three and seven the expected texts and errors rely on.
class PdfEditHarness : public testing::PdfHarnessTest
{
  protected:
    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        fs::create_directories(fonts);
        // Set before a test body creates its LiveHarness, and held by the fixture so that it lasts
        // for the whole test.
        fonts_env = std::make_unique<ScopedEnv>("RUVO_FONTS_DIR", fonts.string());
        std::ofstream(in / "report.pdf", std::ios::binary) << testing::text_pdf(3);
        std::ofstream(in / "seven.pdf", std::ios::binary) << testing::text_pdf(7);
    }

    fs::path fonts = home.path() / "fonts";
    std::unique_ptr<ScopedEnv> fonts_env;
};

TEST_F(PdfEditHarness, StampAndCropWriteTheirPdfs)
{
    // The file is named arial.ttf but still calls itself LiberationSans, so pdffonts can show
    // below that the font came from this folder.
    fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", fonts / "arial.ttf");
    const fs::path sign = testing::magick(
        {"-size", "90x30", "xc:none", "-fill", "navy", "-draw", "rectangle 5,5 85,25", (in / "sign.png").string()});
    LiveHarness harness(home.path());
    const auto stamp = harness.enqueue(
        "pdf", {in / "report.pdf"},
        {{"op", "stamp"},
         {"spec",
          {{"pageNumbers", {{"format", "Page {n} of {total}"}, {"skipFirst", true}}},
           {"header", "Budget 5 \xE2\x82\xAC"},
           {"signature", {{"image", sign.string()}, {"page", 2}, {"x", 0.5}, {"y", 0.5}, {"width", 0.3}}}}}},
        out);
    // The margins are percentages: 10 at the top and at the bottom of a 792 pt page take 79.2 pt
    // from each.
    const auto crop = harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "crop"}, {"margins", {10, 0, 10, 0}}}, out);
    ASSERT_EQ(stamp.size(), 1U);
    ASSERT_EQ(crop.size(), 1U);

    const json stamped = harness.final_status(stamp[0]);
    ASSERT_EQ(stamped["state"], "done") << stamped.dump();
    const fs::path signed_pdf = out / "report (signed).pdf";
    EXPECT_EQ(stamped["outputs"], json::array({signed_pdf.string()}));
    checked_tool("qpdf", {"--check", signed_pdf.string()});
    // With skipFirst the count starts on the second page and the total leaves out the first, so
    // page 2 of three reads "Page 1 of 2".
    EXPECT_NE(testing::page_text(signed_pdf, 2).find("Page 1 of 2"), std::string::npos);
    EXPECT_NE(testing::page_text(signed_pdf, 3).find("Budget 5 \xE2\x82\xAC"), std::string::npos);
    const std::string fonts_used = checked_tool("pdffonts", {signed_pdf.string()});
    // Both fonts are expected in one file: the page numbers need only Helvetica, while the euro
    // sign in the header needs the embedded font.
    EXPECT_TRUE(std::regex_search(fonts_used, std::regex("Helvetica +Type 1"))) << fonts_used;
    EXPECT_TRUE(std::regex_search(fonts_used, std::regex("LiberationSans.*CID TrueType"))) << fonts_used;
    const std::string images = checked_tool("pdfimages", {"-list", signed_pdf.string()});
    // The row reads page 2, image number 0, 90 by 30 pixels: the signature is the first picture in
    // the file, sits on the page asked for and keeps its own pixel size.
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +2 +0 image +90 +30 "))) << images;

    const json cropped = harness.final_status(crop[0]);
    ASSERT_EQ(cropped["state"], "done") << cropped.dump();
    const fs::path cropped_pdf = out / "report (cropped).pdf";
    const std::string info = checked_tool("pdfinfo", {"-box", "-f", "2", "-l", "2", cropped_pdf.string()});
    // The box runs from 79.20 to 792 - 79.20 = 712.80 in height and keeps the full width of 612,
    // as the side margins are 0.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 CropBox: +0\\.00 +79\\.20 +612\\.00 +712\\.80"))) << info;
    EXPECT_EQ(harness.finish(), 0);
    expect_only({"report (cropped).pdf", "report (signed).pdf"});
}

TEST_F(PdfEditHarness, FailedStampsLeaveNothing)
{
    // The fonts folder is empty: text beyond Latin-1 has no font.
    const fs::path sign = testing::magick({"-size", "20x10", "xc:red", (in / "sign.png").string()});
    LiveHarness harness(home.path());
    const auto no_font =
        harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "stamp"}, {"spec", {{"footer", "\xE2\x82\xAC"}}}}, out);
    // The header "h" is plain Latin-1, so the empty fonts folder does not matter here and the job
    // fails on page 8 of seven alone.
    const auto no_page = harness.enqueue(
        "pdf", {in / "seven.pdf"},
        {{"op", "stamp"},
         {"spec", {{"header", "h"}, {"signature", {{"image", sign.string()}, {"page", 8}, {"x", 0.1}, {"y", 0.1}}}}}},
        out);
    ASSERT_EQ(no_font.size(), 1U);
    ASSERT_EQ(no_page.size(), 1U);
    const json font_status = harness.final_status(no_font[0]);
    EXPECT_EQ(font_status["state"], "failed");
    EXPECT_EQ(font_status["error"], "Unsupported or damaged file: no font found for this text");
    const json page_status = harness.final_status(no_page[0]);
    EXPECT_EQ(page_status["state"], "failed");
    EXPECT_EQ(page_status["error"], "Invalid options: this PDF has only 7 pages");
    // A failed job is reported in its status; the harness itself still ends with 0.
    EXPECT_EQ(harness.finish(), 0);
    expect_only({});
}

} // namespace
} // namespace ruvo
