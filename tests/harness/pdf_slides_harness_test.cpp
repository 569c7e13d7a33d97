// toSlides end to end through ruvo-harness: PDFs written by hand become presentations
// that LibreOffice opens and turns back into PDFs, judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdfium_fixtures.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/processes.h"
#include "support/tools.h"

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

class PdfSlidesHarness : public testing::PdfHarnessTest
{
  protected:
    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(back);
    }

    // The page size poppler reports for page 1, in points.
    static std::pair<double, double> first_page_size(const fs::path& pdf)
    {
        const std::string info = checked_tool("pdfinfo", {pdf.string()});
        std::smatch match;
        if (!std::regex_search(info, match, std::regex(R"(Page size:\s+(\S+) x (\S+) pts)"))) {
            ADD_FAILURE() << info;
            return {};
        }
        return {std::stod(match[1]), std::stod(match[2])};
    }

    fs::path back = home.path() / "back";
};

TEST_F(PdfSlidesHarness, PresentationsOpenInLibreOfficeWithAPagePerSlideInTheFirstPagesShape)
{
    std::vector<testing::FixturePage> wide;
    for (int k = 1; k <= 5; ++k)
        wide.push_back({1200, 675, "Slide " + std::to_string(k)});
    wide[3] = {612, 792, "A tall page among wide ones"};
    std::ofstream(in / "deck.pdf", std::ios::binary) << testing::make_pdf(wide);
    std::ofstream(in / "letter.pdf", std::ios::binary) << testing::make_pdf(testing::letter_pages(2));

    LiveHarness harness(home.path());
    const auto deck = harness.enqueue("pdf", {in / "deck.pdf"}, {{"op", "toSlides"}}, out);
    const auto letter = harness.enqueue("pdf", {in / "letter.pdf"}, {{"op", "toSlides"}}, out);
    ASSERT_EQ(deck.size(), 1U);
    ASSERT_EQ(letter.size(), 1U);
    const json deck_status = harness.final_status(deck[0]);
    ASSERT_EQ(deck_status["state"], "done") << deck_status.dump();
    EXPECT_EQ(deck_status["outputs"], json::array({(out / "deck.pptx").string()}));
    const json letter_status = harness.final_status(letter[0]);
    ASSERT_EQ(letter_status["state"], "done") << letter_status.dump();
    const std::vector<double> progress = harness.progress_of(deck[0]);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // The workers' pages drawn, in the mean of their shares: it never goes back.
    for (std::size_t k = 1; k < progress.size(); ++k)
        EXPECT_GE(progress[k], progress[k - 1]) << k;
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"deck.pptx", "letter.pptx"}));
    EXPECT_TRUE(names_in(tmp).empty());

    // One LibreOffice run, with a profile of its own, converts both back.
    const testing::ToolRun office =
        testing::run_tool("soffice", {"-env:UserInstallation=file://" + (home.path() / "office-profile").string(),
                                      "--headless", "--convert-to", "pdf", "--outdir", back.string(),
                                      (out / "deck.pptx").string(), (out / "letter.pptx").string()});
    ASSERT_EQ(office.exit_code, 0) << office.out;
    EXPECT_EQ(checked_tool("qpdf", {"--show-npages", (back / "deck.pdf").string()}), "5\n");
    EXPECT_EQ(checked_tool("qpdf", {"--show-npages", (back / "letter.pdf").string()}), "2\n");
    // 10 inches wide; 16:9 from the wide first page, 11:8.5 from Letter (LibreOffice
    // keeps sizes in hundredths of a millimetre).
    const auto [deck_width, deck_height] = first_page_size(back / "deck.pdf");
    EXPECT_NEAR(deck_width, 720, 0.05);
    EXPECT_NEAR(deck_height, 405, 0.05);
    const auto [letter_width, letter_height] = first_page_size(back / "letter.pdf");
    EXPECT_NEAR(letter_width, 720, 0.05);
    EXPECT_NEAR(letter_height, 720 * 11 / 8.5, 0.05);
    // Every slide shows its page picture.
    const std::string images = checked_tool("pdfimages", {"-list", (back / "deck.pdf").string()});
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 5) << images;
}

} // namespace
} // namespace ruvo
