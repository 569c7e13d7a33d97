/*
 * Checks cropping at two levels. The box arithmetic is tested alone on plain numbers, with margins
 * as percentages of the media box. Then whole crop jobs run on PDFs written by hand with chosen
 * media boxes, and pdfinfo reads the resulting boxes back from the output. Text extraction shows
 * that content survives, and a file that is no PDF must leave the folders empty.
 */
#include "engines/pdf/ops/crop.h"

#include <gtest/gtest.h>

#include <regex>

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
using pdfium::PageBox;
using testing::checked_tool;

TEST(CroppedBox, TrimsEachSideByItsShareOfTheMediaBox)
{
    // Boxes are written left, bottom, right, top, unlike the margins. For the 200 × 100 box with
    // margins 5, 10, 20, 30, the left edge moves to 30% of 200 = 60, the bottom to 20, the right
    // to 200 - 20 = 180 and the top to 100 - 5 = 95. With 70 on every side the edges land at 70
    // and 30 and are put back in order.
    struct Case {
        PageBox media;
        std::array<float, 4> margins; // top, right, bottom, left
        PageBox expected;
    };
    const Case cases[] = {
        {{0, 0, 612, 792}, {10, 0, 10, 0}, {0, 79.2F, 612, 712.8F}},
        {{612, 792, 0, 0}, {10, 0, 10, 0}, {0, 79.2F, 612, 712.8F}}, // corners stored the other way round
        {{100, 100, 700, 900}, {25, 25, 25, 25}, {250, 300, 550, 700}},
        {{0, 0, 612, 792}, {0, 0, 0, 0}, {0, 0, 612, 792}},
        {{0, 0, 200, 100}, {5, 10, 20, 30}, {60, 20, 180, 95}},
        {{0, 0, 100, 100}, {70, 70, 70, 70}, {30, 30, 70, 70}}, // crossed margins still make a rectangle
    };
    for (const Case& c : cases) {
        const PageBox got = cropped_box(c.media, c.margins);
        // Compared with a tolerance because shares such as 79.2 have no exact float value.
        EXPECT_NEAR(got.left, c.expected.left, 1e-3);
        EXPECT_NEAR(got.bottom, c.expected.bottom, 1e-3);
        EXPECT_NEAR(got.right, c.expected.right, 1e-3);
        EXPECT_NEAR(got.top, c.expected.top, 1e-3);
    }
}

// Pages with the media boxes given as written in the file, each showing "Page k".
std::string boxes_pdf(const std::vector<std::string>& media_boxes)
{
    // Objects 1 to 3 are the catalog, the page tree and the font. Page i, counted from 0, is then
    // object 4 + 2i and its content 5 + 2i, so the second page is 6 and 7. The push order below
    // has to match these numbers.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < media_boxes.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(media_boxes.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < media_boxes.size(); ++i) {
        const std::string content = "BT /F1 24 Tf 300 400 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        // Every page starts with a tiny crop box, so a job that left the old one in place would
        // show up in the results.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + media_boxes[i] +
                          "] /CropBox [0 0 10 10] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return testing::assemble_pdf(objects);
}

// The numbers of pdfinfo's "Page    2 MediaBox:  ..." line, one space apart.
std::string box_line(const std::string& info, int page, const std::string& box)
{
    std::smatch match;
    // The number must be followed by a space and preceded only by spaces, so asking for page 1
    // does not match page 11. The capture stops at the end of the line.
    const std::regex line("Page +" + std::to_string(page) + " " + box + ": +([^\n]*)");
    // An empty text equals none of the expected boxes, so a missing line fails the comparison and
    // prints the pdfinfo output.
    if (!std::regex_search(info, match, line)) return "";
    return std::regex_replace(match[1].str(), std::regex(" +"), " ");
}

class CropPdf : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    // The margins go to the job unchanged as top, right, bottom, left. A call with {10, 0, 10, 0}
    // builds a JSON array from the braces.
    std::vector<fs::path> run(const fs::path& pdf, const json& margins)
    {
        return run_pdf_job({pdf}, out.path(), {{"op", "crop"}, {"margins", margins}}, {}, {});
    }
};

TEST_F(CropPdf, EveryPageLosesItsOwnMarginsAndKeepsItsContent)
{
    const fs::path input = in.write("mixed.pdf", boxes_pdf({"0 0 612 792", "612 792 0 0", "100 100 700 900"}));
    const auto written = run(input, {10, 0, 10, 0});
    ASSERT_EQ(written, std::vector<fs::path>{out / "mixed (cropped).pdf"});
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string info = checked_tool("pdfinfo", {"-box", "-f", "1", "-l", "3", written[0].string()});
    for (int page : {1, 2}) {
        // Page 2 stores the same area as page 1 with its corners swapped, so both must give one
        // result with the corners in normal order.
        for (const char* box : {"MediaBox", "CropBox"})
            EXPECT_EQ(box_line(info, page, box), "0.00 79.20 612.00 712.80") << page << box << "\n" << info;
    }
    // This page is 800 pt high from 100 to 900, so 10% takes 80 pt off each end: 180 to 820. The
    // sides stay at 100 and 700.
    EXPECT_EQ(box_line(info, 3, "MediaBox"), "100.00 180.00 700.00 820.00") << info;
    EXPECT_EQ(box_line(info, 3, "CropBox"), "100.00 180.00 700.00 820.00") << info;
    // Hidden, not deleted: the text in the middle of the page is still there.
    EXPECT_NE(testing::page_text(written[0], 3).find("Page 3"), std::string::npos);
}

// Treating zero margins as nothing to do would leave the fixture's 10 × 10 crop box; the expected
// result is the full media box.
TEST_F(CropPdf, MarginsOfZeroStillRewriteTheCropBox)
{
    const fs::path input = in.write("letter.pdf", boxes_pdf({"0 0 612 792"}));
    const auto written = run(input, {0, 0, 0, 0});
    ASSERT_EQ(written.size(), 1U);
    const std::string info = checked_tool("pdfinfo", {"-box", "-f", "1", "-l", "1", written[0].string()});
    EXPECT_EQ(box_line(info, 1, "CropBox"), "0.00 0.00 612.00 792.00") << info;
}

TEST_F(CropPdf, AFileThatIsNoPdfWritesNothing)
{
    // The name ends in .pdf, so the refusal has to come from the content.
    const fs::path notes = in.write("notes.pdf", "plain notes\n");
    try {
        run(notes, {10, 10, 10, 10});
        ADD_FAILURE() << "cropped a file that is no PDF";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
    }
    // Neither a partial result nor a work file may remain after the failure.
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(temp.names().empty());
}

} // namespace
} // namespace ruvo
