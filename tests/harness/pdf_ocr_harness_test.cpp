// Text recognition and scans end to end through ruvo-harness: the real command, queue,
// image engine, PDFium and Debian's Tesseract on pages ImageMagick drew, the outputs
// judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/pdf_fixtures.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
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

bool has_words(const std::string& text, const std::vector<std::string>& words)
{
    for (const auto& word : words) {
        if (text.find(word) == std::string::npos) return false;
    }
    return true;
}

class PdfOcrHarness : public testing::PdfHarnessTest
{
  protected:
    PdfOcrHarness() : PdfHarnessTest({fs::path("tesseract") / "tessdata" / "eng.traineddata"}) {}

    // A program folder with PDFium and only the English data, and a Tesseract of the
    // test's when a script is given.
    fs::path own_programs(const std::string& tesseract_script = "")
    {
        const fs::path folder = home.path() / "programs";
        fs::create_directories(folder / "tesseract" / "tessdata");
        fs::create_directory_symlink(programs / "pdfium", folder / "pdfium");
        fs::create_symlink(programs / "tesseract" / "tessdata" / "eng.traineddata",
                           folder / "tesseract" / "tessdata" / "eng.traineddata");
        if (!tesseract_script.empty()) testing::write_script(folder / "tesseract" / "tesseract", tesseract_script);
        return folder;
    }

    fs::path scanned_pdf()
    {
        const fs::path first = testing::scanned_text(in / "first.jpg", "Quarterly harvest report");
        const fs::path second = testing::scanned_text(in / "second.jpg", "Second bicycle inventory");
        std::ofstream(in / "harvest.pdf", std::ios::binary)
            << testing::scan_pages_pdf({testing::read_file(first), testing::read_file(second)});
        return in / "harvest.pdf";
    }
};

TEST_F(PdfOcrHarness, APictureOnlyPdfBecomesSearchableWithItsText)
{
    const fs::path input = scanned_pdf();
    EXPECT_EQ(checked_tool("pdftotext", {input.string(), "-"}).find("harvest"), std::string::npos);
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {input}, {{"op", "ocr"}, {"languages", {"eng"}}, {"alsoText", true}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path pdf = out / "harvest (searchable).pdf";
    const fs::path text = out / "harvest (text).txt";
    EXPECT_EQ(status["outputs"], json::array({pdf.string(), text.string()}));
    EXPECT_EQ(harness.finish(), 0);

    checked_tool("qpdf", {"--check", pdf.string()});
    const std::vector<std::string> words{"Quarterly", "harvest", "report", "Second", "bicycle", "inventory"};
    const std::string found = checked_tool("pdftotext", {pdf.string(), "-"});
    EXPECT_TRUE(has_words(found, words)) << found;
    const std::string recognised = testing::read_file(text);
    EXPECT_TRUE(has_words(recognised, words)) << recognised;
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

TEST_F(PdfOcrHarness, AScanOfTwoPicturesIsOneTwoPageSearchablePdf)
{
    const fs::path first = testing::scanned_text(in / "page1.png", "Quarterly harvest report");
    const fs::path second = testing::scanned_text(in / "page2.png", "Second bicycle inventory");
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {first, second}, {{"op", "scan"}, {"languages", {"eng"}}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    ASSERT_EQ(status["state"], "done") << status.dump();
    // The first progress of the job (lines are searched from the start).
    const json progress = harness.wait_for([&](const json& line) {
        return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0];
    });
    EXPECT_NEAR(progress["payload"]["progress"].get<double>(), 0.2, 1e-6);
    const fs::path pdf = out / "page1 (searchable).pdf";
    EXPECT_EQ(status["outputs"], json::array({pdf.string()}));
    EXPECT_EQ(harness.finish(), 0);

    EXPECT_EQ(names_in(out), std::vector<std::string>{"page1 (searchable).pdf"});
    EXPECT_EQ(testing::page_count(pdf), 2);
    EXPECT_TRUE(has_words(testing::page_text(pdf, 1), {"Quarterly", "harvest"})) << testing::page_text(pdf, 1);
    EXPECT_TRUE(has_words(testing::page_text(pdf, 2), {"bicycle", "inventory"})) << testing::page_text(pdf, 2);
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

TEST_F(PdfOcrHarness, MissingAmharicDataIsNamed)
{
    use_programs(own_programs());
    const fs::path input = testing::scanned_text(in / "photo.png", "Lighthouse");
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {input}, {{"op", "ocr"}, {"languages", {"eng", "amh"}}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    EXPECT_EQ(status["state"], "failed");
    EXPECT_EQ(status["error"], "OCR language data for amh is missing. Reinstall the app.");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

TEST_F(PdfOcrHarness, ACancelDuringTesseractLeavesNoProcessPartFileOrWorkFolder)
{
    const fs::path pid_file = home.path() / "tesseract.pid";
    use_programs(own_programs("echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n"));
    const fs::path input = scanned_pdf();
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {input}, {{"op", "ocr"}, {"languages", {"eng"}}, {"alsoText", true}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const auto pid = testing::read_pid_file(pid_file);
    ASSERT_TRUE(pid);
    EXPECT_FALSE(names_in(tmp).empty()); // the pictures wait in the work folder
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_TRUE(testing::process_ends_soon(*pid));
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
