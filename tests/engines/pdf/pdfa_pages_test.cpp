/*
 * Renders a small two-page PDF through render_pdfa_pages and checks the JPEG written for each
 * page, the text runs returned with it and the progress reported. Positions are in points from the
 * top left of the page, while the PDF content counts from the bottom. The other tests cover a stop
 * between pages and a file that cannot be opened.
 */
#include "engines/pdf/pdfa/pdfa_pages.h"

#include <gtest/gtest.h>

#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;
using testing::ScratchDir;

// Gives each test a fresh input PDF and an empty work folder for the pictures.
class PdfaPages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        testing::use_test_programs();
        // A Letter page with two lines of text, then a small page holding only a picture.
        input = dir.write(
            "in.pdf",
            testing::content_pages_pdf({{612, 792, ""}, {300, 200, ""}},
                                       {"BT /F1 24 Tf 72 700 Td (Say \\(hi\\) there) Tj ET "
                                        "BT /F1 12 Tf 100 400 Td (Second line) Tj ET",
                                        "q 200 0 0 100 50 50 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x40\x40\x80 EI Q"}));
        fs::create_directory(work);
    }

    // Must be declared before work, whose initial value is built from it.
    ScratchDir dir;
    fs::path input;
    fs::path work = dir / "work";
    std::vector<double> progress;
};

TEST_F(PdfaPages, EveryPageBecomesAPictureAndItsTextRunsFromTheTop)
{
    const auto pages = render_pdfa_pages(input, work, [&](double f) { progress.push_back(f); }, {});
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages[0].image, "p0001.jpg");
    EXPECT_EQ(pages[0].width, 612.0f);
    EXPECT_EQ(pages[0].height, 792.0f);
    // 612 points are 8.5 inches, so 1700 pixels mean 200 per inch; 792 points are 11 inches and
    // give 2200.
    EXPECT_EQ(testing::identify(work / "p0001.jpg", "%m %wx%h"), "JPEG 1700x2200");

    ASSERT_EQ(pages[0].runs.size(), 2U);
    const TextRun& first = pages[0].runs[0];
    // The escaped parentheses of the PDF string come back as plain ones.
    EXPECT_EQ(first.text, "Say (hi) there");
    EXPECT_NEAR(first.x, 72, 2);
    // The top of the first box: above the baseline at 700 by about the font's ascent.
    EXPECT_GT(first.y, 792 - 700 - 24);
    // The baseline lies 792 - 700 = 92 points from the top, so the box top must fall between 68
    // and 80.
    EXPECT_LT(first.y, 792 - 700 - 12);
    EXPECT_GT(first.size, 18);
    EXPECT_LT(first.size, 30);
    const TextRun& second = pages[0].runs[1];
    EXPECT_EQ(second.text, "Second line");
    EXPECT_NEAR(second.x, 100, 2);
    EXPECT_GT(second.y, 792 - 400 - 12);
    EXPECT_LT(second.y, 792 - 400);

    // A page holding only a picture yields no runs but still gets its image and size.
    EXPECT_EQ(pages[1], (PdfaPage{"p0002.jpg", {}, 300, 200}));
    // At 200 pixels per inch, 300 points give 833.3 and 200 points give 555.6, each rounded to the
    // nearest pixel.
    EXPECT_EQ(testing::identify(work / "p0002.jpg", "%m %wx%h"), "JPEG 833x556");
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
}

TEST_F(PdfaPages, AStopEndsTheWorkBeforeTheNextPage)
{
    // The stop is requested from inside the progress call after page one, so the timing is exact
    // and needs no second thread.
    std::stop_source stop;
    EXPECT_EQ(error_text([&] {
                  render_pdfa_pages(
                      input, work,
                      [&](double f) {
                          progress.push_back(f);
                          stop.request_stop();
                      },
                      stop.get_token());
              }),
              "Cancelled");
    EXPECT_EQ(progress, std::vector<double>{0.5});
    // The picture already finished stays in the folder; no second one is started.
    EXPECT_EQ(testing::names_in(work), std::vector<std::string>{"p0001.jpg"});
}

TEST_F(PdfaPages, AFileThatIsNotAPdfFailsWithTheOpenError)
{
    const fs::path bad = dir.write("bad.pdf", "not a PDF at all");
    EXPECT_EQ(error_text([&] { render_pdfa_pages(bad, work, {}, {}); }),
              "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
    EXPECT_TRUE(testing::names_in(work).empty());
}

} // namespace
} // namespace ruvo
