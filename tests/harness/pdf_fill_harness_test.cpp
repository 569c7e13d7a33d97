// Filling a form and drawing onto it end to end through ruvo-harness: the real command,
// queue and PDFium on the hand-written form, the output judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "engines/pdf/fill_support.h"
#include "engines/pdf/pdf_fixtures.h"
#include "support/live_harness.h"
#include "support/pdf_form_fixture.h"
#include "support/pdf_harness_test.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::field_object;
using testing::LiveHarness;
using testing::names_in;
using testing::ScopedEnv;

// Adds to the common PDF fixture the hand-written form and a folder for rendered pages, so that a
// test can check both the stored field values and what a reader would see.
class PdfFillHarness : public testing::PdfHarnessTest
{
  protected:
    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(renders);
        std::ofstream(in / "form.pdf", std::ios::binary) << testing::form_fixture_pdf();
    }

    // Kept apart from the output and work folders, whose contents the tests compare exactly.
    fs::path renders = home.path() / "renders";
};

TEST_F(PdfFillHarness, AFilledFormShowsItsValuesAndWhatWasDrawnOnIt)
{
    const fs::path blue = testing::magick({"-size", "200x100", "xc:blue", (in / "blue.png").string()});
    LiveHarness harness(home.path());
    // nlohmann reads a list of string-keyed pairs as an object, so texts, images and shapes need
    // one more pair of braces to become arrays. Positions and widths are fractions of the page
    // measured from its top-left corner: x 0.5 of 612 is 306.
    const auto ids = harness.enqueue(
        "pdf", {in / "form.pdf"},
        {{"op", "fill"},
         {"spec",
          {{"values", {{"name", "Grace Hopper"}, {"agree", "true"}, {"size", "L"}, {"colour", "C"}}},
           {"texts", {{{"page", 2}, {"text", "Approved"}, {"x", 0.5}, {"y", 0.1}, {"size", 14}}}},
           {"images", {{{"page", 2}, {"path", blue.string()}, {"x", 0.5}, {"y", 0.5}, {"width", 0.25}}}},
           {"shapes",
            {{{"page", 1},
              {"kind", "highlight"},
              {"x", 0.1},
              {"y", 0.05},
              {"w", 0.4},
              {"h", 0.05},
              {"color", "#ffff00"}}}}}}},
        out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path filled = out / "form (filled).pdf";
    EXPECT_EQ(status["outputs"], json::array({filled.string()}));
    checked_tool("qpdf", {"--check", filled.string()});

    EXPECT_NE(testing::page_text(filled, 1).find("Grace Hopper"), std::string::npos);
    // In qpdf's JSON a text string carries the prefix "u:" and a PDF name starts with a slash. The
    // check box and the size therefore hold names, the other two fields strings.
    EXPECT_EQ(field_object(filled, "name")["/V"], "u:Grace Hopper");
    EXPECT_EQ(field_object(filled, "agree")["/V"], "/On");
    EXPECT_EQ(field_object(filled, "colour")["/V"], "u:C");
    const json size = field_object(filled, "size");
    EXPECT_EQ(size["obj"], "obj:13 0 R");
    EXPECT_EQ(size["/V"], "/L");

    // The check mark inside the box [72 600 90 618].
    const auto page1 = testing::render_page(filled, 1, renders);
    // PDF heights count from the bottom and pixels from the top, so the box covers rows 174 to
    // 192: 18 by 18 pixels, of which more than 40 must be dark.
    EXPECT_GT(page1.dark_pixels(72, 792 - 618, 90, 792 - 600), 40);
    // The highlight from (61.2, 39.6) to (306, 79.2) lets the page show through yellow.
    const auto lit = page1.at(200, 60);
    EXPECT_GE(lit[0], 250);
    // Yellow holds no blue, so over white only the blue channel falls. A drop of 90 from 255 to
    // 165 means about 35 % opacity; an opaque fill would give 0.
    EXPECT_NEAR(lit[2], 255 - 90, 6);

    // The text box: its first baseline 0.8 em under y = 79.2, starting at x = 306.
    const std::string html = checked_tool("pdftotext", {"-bbox", "-f", "2", "-l", "2", filled.string(), "-"});
    // The match points into html, so the text has to stay in a variable of its own while word is
    // used.
    std::smatch word;
    ASSERT_TRUE(std::regex_search(html, word, std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>Approved<)re")))
        << html;
    EXPECT_NEAR(std::stod(word[1]), 306, 0.5);
    EXPECT_GT(std::stod(word[2]), 79.2);
    // The top of the word must lie between the top of the box at 79.2 and the baseline at 79.2 +
    // 11.2 = 90.4.
    EXPECT_LT(std::stod(word[2]), 79.2 + 0.8 * 14);

    // The picture: 153 × 76.5 points with its top-left corner at (306, 396).
    const std::string images = checked_tool("pdfimages", {"-list", filled.string()});
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +2 +0 image +200 +100 "))) << images;
    const auto page2 = testing::render_page(filled, 2, renders);
    // The picture covers x 306 to 459 and y 396 to 472.5. The first two points lie just inside
    // opposite corners; the third, at 476, is just below it, where red is 255 again because blue
    // has none.
    EXPECT_EQ(page2.at(310, 400), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(page2.at(455, 468), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(page2.at(310, 476)[0], 255);

    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{"form (filled).pdf"});
    EXPECT_TRUE(names_in(tmp).empty());
}

TEST_F(PdfFillHarness, AFillThatFailsLeavesNothing)
{
    LiveHarness harness(home.path());
    const auto beyond = harness.enqueue(
        "pdf", {in / "form.pdf"},
        {{"op", "fill"}, {"spec", {{"texts", {{{"page", 3}, {"text", "t"}, {"x", 0}, {"y", 0}}}}}}}, out);
    const auto no_option =
        harness.enqueue("pdf", {in / "form.pdf"}, {{"op", "fill"}, {"spec", {{"values", {{"colour", "Z"}}}}}}, out);
    // Both requests still get a job id: the wrong page and the unknown choice show only in the
    // final status.
    ASSERT_EQ(beyond.size(), 1U);
    ASSERT_EQ(no_option.size(), 1U);
    const json beyond_status = harness.final_status(beyond[0]);
    EXPECT_EQ(beyond_status["state"], "failed");
    // Page 3 is the first one beyond the form's two, so this tests the limit itself.
    EXPECT_EQ(beyond_status["error"], "Invalid options: page 3 does not exist; this PDF has 2 pages");
    const json option_status = harness.final_status(no_option[0]);
    EXPECT_EQ(option_status["state"], "failed");
    EXPECT_EQ(option_status["error"], "PDF edit failed: the choice \"Z\" is not one of the field \"colour\"");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_TRUE(names_in(out).empty());
    EXPECT_TRUE(names_in(tmp).empty());
}

} // namespace
} // namespace ruvo
