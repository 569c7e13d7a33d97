// Redaction end to end through ruvo-harness: the real command, queue and PDFium on
// PDFs written by hand, the outputs judged by poppler, qpdf and Tesseract.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/redact_fixtures.h"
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

// Checks which pages redaction changes and which it leaves as they are, using a five-page PDF in
// which only page 3 holds the searched name. `SetUp` writes that input, `redact` runs one job over
// a PDF and hands back its final status, and the tests examine the file in the output folder. Page
// text is read directly where it should survive, while `read_page` renders a page and reads it by
// OCR, so it sees what a viewer shows rather than what the text layer says.
class PdfRedactHarness : public testing::PdfHarnessTest
{
  protected:
    PdfRedactHarness() : PdfHarnessTest({fs::path("tesseract") / "tessdata" / "eng.traineddata"}) {}

    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        // A skip in the base `SetUp` returns only from that function, so this one must stop by
        // itself.
        if (IsSkipped()) return;
        fs::create_directories(work);
        std::vector<testing::RedactPage> pages;
        for (int i = 1; i <= 5; ++i)
            pages.push_back(testing::text_page({"Page " + std::to_string(i) + " of the minutes"}));
        // Index 2 is page 3. It loses its "of the minutes" line and gets two hits plus "met", a
        // word that no search term matches.
        pages[2].lines = {"Mr Smith met", "Ann Smith"};
        std::ofstream(in / "minutes.pdf", std::ios::binary) << testing::redact_pages_pdf(pages);
    }

    // What Tesseract reads on the page as a viewer shows it, turned back by `turn` degrees.
    std::string read_page(const fs::path& pdf, int page, int turn)
    {
        const std::string number = std::to_string(page);
        const fs::path prefix = work / ("page" + number);
        // With `-singlefile` the picture is named exactly prefix + ".png", without a page number
        // added, and the next step relies on that name.
        checked_tool("pdftoppm",
                     {"-f", number, "-l", number, "-r", "150", "-png", "-singlefile", pdf.string(), prefix.string()});
        const fs::path upright = work / ("upright" + number + ".png");
        testing::magick({prefix.string() + ".png", "-rotate", std::to_string(turn), upright.string()});
        return checked_tool("tesseract", {upright.string(), "-", "--tessdata-dir",
                                          (programs / "tesseract" / "tessdata").string(), "-l", "eng"});
    }

    // Uses non-fatal expectations so that a status always comes back, a null one if no job was
    // made; callers assert the state themselves. The harness is finished before the temporary
    // folder is checked for leftovers.
    json redact(const fs::path& pdf, const json& terms)
    {
        LiveHarness harness(home.path());
        const auto jobs = harness.enqueue("pdf", {pdf}, {{"op", "redact"}, {"terms", terms}}, out);
        EXPECT_EQ(jobs.size(), 1U);
        json status = jobs.empty() ? json() : harness.final_status(jobs[0]);
        EXPECT_EQ(harness.finish(), 0);
        EXPECT_TRUE(names_in(tmp).empty());
        return status;
    }

    fs::path work = home.path() / "work";
};

TEST_F(PdfRedactHarness, TheHitPageBecomesAPictureAndTheOthersStay)
{
    const json status = redact(in / "minutes.pdf", {"Smith"});
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path redacted = out / "minutes (redacted).pdf";
    EXPECT_EQ(status["outputs"], json::array({redacted.string()}));
    checked_tool("qpdf", {"--check", redacted.string()});
    EXPECT_EQ(testing::page_count(redacted), 5);
    // Only spaces, newlines and form feeds may remain, so page 3 must have lost its whole text
    // layer, "met" included, and not just the name.
    EXPECT_EQ(checked_tool("pdftotext", {"-f", "3", "-l", "3", redacted.string(), "-"}).find_first_not_of(" \n\f"),
              std::string::npos);
    EXPECT_NE(testing::page_text(redacted, 1).find("Page 1 of the minutes"), std::string::npos);
    EXPECT_EQ(testing::picture_pages(redacted), std::set<int>{3});
}

TEST_F(PdfRedactHarness, ATurnedPageIsCoveredWhereItIsShown)
{
    const fs::path turned = in / "turned.pdf";
    // Adds 90 degrees clockwise to page 3 alone; reading with a turn of -90 brings its lines
    // upright again.
    checked_tool("qpdf", {"--rotate=+90:3", (in / "minutes.pdf").string(), turned.string()});
    // The control: the words are readable on the input as shown.
    EXPECT_NE(read_page(turned, 3, -90).find("Smith"), std::string::npos);

    const json status = redact(turned, {"Smith"});
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path redacted = out / "turned (redacted).pdf";
    // A cover placed without regard to the turn would leave "Smith" readable here. "met" stands on
    // the same line as the first hit, so it also shows that the cover does not spread along the
    // line.
    const std::string seen = read_page(redacted, 3, -90);
    EXPECT_EQ(seen.find("Smith"), std::string::npos) << seen;
    EXPECT_NE(seen.find("met"), std::string::npos) << seen; // the rest of the page is still there
}

TEST_F(PdfRedactHarness, NoHitFailsAndWritesNothing)
{
    // "Jones" is on none of the five pages, so the job must fail instead of delivering an
    // unchanged copy.
    const json status = redact(in / "minutes.pdf", {"Jones"});
    EXPECT_EQ(status["state"], "failed");
    EXPECT_EQ(status["error"], "Unsupported or damaged file: none of those words were found in this PDF (a scanned "
                               "PDF has no text: make it searchable first)");
    EXPECT_TRUE(names_in(out).empty());
}

} // namespace
} // namespace ruvo
