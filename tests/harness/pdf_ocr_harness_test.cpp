// Text recognition and scans end to end through ruvo-harness: the real command, queue,
// image engine, PDFium and Debian's Tesseract on pages ImageMagick drew, the outputs
// judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "runtime/processors.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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

// A PDF's pages are shared among workers on machines of two cores and more.
bool pages_shared()
{
    return usable_processors() >= 2;
}

// What the stand-in Tesseracts wrote into `folder`, one file per page they were started for.
std::vector<std::string> files_in(const fs::path& folder)
{
    std::vector<std::string> contents;
    for (const std::string& name : names_in(folder))
        contents.push_back(testing::read_file(folder / name));
    return contents;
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

    // A PDF of scanned pages, each of the texts on a page of its own.
    fs::path scanned_pdf(const fs::path& pdf, const std::vector<std::string>& texts)
    {
        std::vector<std::string> pages;
        for (std::size_t i = 0; i < texts.size(); ++i)
            pages.push_back(
                testing::read_file(testing::scanned_text(in / ("page" + std::to_string(i) + ".jpg"), texts[i])));
        std::ofstream(pdf, std::ios::binary) << testing::scan_pages_pdf(pages);
        return pdf;
    }

    // The workers of the harness's jobs that are running.
    std::vector<pid_t> workers() const { return testing::processes_mentioning(tmp.string(), "ruvo-job-worker"); }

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

// However the pages are shared among the workers, the searchable PDF holds them in
// order, each with its own text, and the text lists them in order.
TEST_F(PdfOcrHarness, ThePagesOfASharedPdfComeOutInOrderWithTheirText)
{
    const std::vector<std::string> texts{"Apple orchard", "Bicycle inventory", "Copper kettle", "Dolphin harbour",
                                         "Emerald valley"};
    const fs::path input = scanned_pdf(in / "five.pdf", texts);
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {input}, {{"op", "ocr"}, {"languages", {"eng"}}, {"alsoText", true}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path pdf = out / "five (searchable).pdf";
    EXPECT_EQ(status["outputs"], json::array({pdf.string(), (out / "five (text).txt").string()}));
    EXPECT_EQ(harness.finish(), 0);

    checked_tool("qpdf", {"--check", pdf.string()});
    ASSERT_EQ(testing::page_count(pdf), 5);
    const std::string recognised = testing::read_file(out / "five (text).txt");
    std::size_t previous = 0;
    for (int page = 1; page <= 5; ++page) {
        const std::string& words = texts[static_cast<std::size_t>(page - 1)];
        EXPECT_TRUE(has_words(testing::page_text(pdf, page), {words})) << page << ": " << testing::page_text(pdf, page);
        const std::size_t at = recognised.find(words);
        ASSERT_NE(at, std::string::npos) << recognised;
        EXPECT_GE(at, previous) << recognised;
        previous = at;
    }
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

// Each worker recognises the pages it has drawn while it draws its next: with a page slow
// to draw after each quick one, Tesseracts run for the pages of several workers at
// once. A cancel ends every worker and every Tesseract, and leaves nothing.
TEST_F(PdfOcrHarness, SeveralWorkersDrawAndReadOnePdfAndACancelEndsThemAll)
{
    if (!pages_shared()) GTEST_SKIP() << "one worker draws all pages on this machine";
    const fs::path started = home.path() / "started";
    fs::create_directories(started);
    // Each Tesseract notes the worker that started it and itself, then waits.
    use_programs(
        own_programs("echo \"$PPID $$\" > '" + started.string() + "/'\"$(basename \"$3\")\"\nexec sleep 60\n"));
    const std::string quick = scanned_pdf(in / "quick.pdf", {"Quarterly harvest report"}).string();
    const std::string slow = (fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "slow-paths.pdf").string();
    checked_tool("qpdf", {"--empty", "--pages", quick, slow, quick, slow, quick, slow, quick, slow, "--",
                          (in / "mixed.pdf").string()});
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "mixed.pdf"}, {{"op", "ocr"}, {"languages", {"eng"}}}, out);
    ASSERT_EQ(ids.size(), 1U);

    const auto parents = [&] {
        std::set<std::string> workers;
        for (const std::string& line : files_in(started))
            workers.insert(line.substr(0, line.find(' ')));
        return workers.size();
    };
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    while (parents() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(parents(), 2U);
    EXPECT_GE(workers().size(), 2U);

    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    for (const std::string& line : files_in(started)) {
        const pid_t tesseract = std::stoi(line.substr(line.find(' ') + 1));
        EXPECT_TRUE(testing::process_ends_soon(tesseract)) << tesseract;
    }
    EXPECT_EQ(workers(), std::vector<pid_t>{});
    expect_only({});
}

// A page that fails ends the job with its error at once: the workers on the other pages
// are stopped rather than waited for, and nothing is left.
TEST_F(PdfOcrHarness, AFailedPageStopsEveryWorkerAndIsTheErrorReported)
{
    if (!pages_shared()) GTEST_SKIP() << "one worker reads all pages on this machine";
    const fs::path started = home.path() / "started";
    fs::create_directories(started);
    // Longer than the job may take: only a stop ends these.
    use_programs(own_programs("case \"$3\" in *p0001.jpg) echo 'page one unreadable' >&2; exit 1 ;; esac\n"
                              "echo $$ > '" +
                              started.string() + "/'\"$(basename \"$3\")\"\nexec sleep 300\n"));
    const fs::path input = scanned_pdf(in / "eight.pdf", std::vector<std::string>(8, "Quarterly harvest report"));
    LiveHarness harness(home.path());
    const auto asked = std::chrono::steady_clock::now();
    const auto ids = harness.enqueue("pdf", {input}, {{"op", "ocr"}, {"languages", {"eng"}}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 200s);
    EXPECT_EQ(status["state"], "failed");
    EXPECT_EQ(status.value("error", ""), "Tesseract failed: page one unreadable");
    EXPECT_EQ(harness.finish(), 0);
    for (const std::string& pid : files_in(started))
        EXPECT_TRUE(testing::process_ends_soon(std::stoi(pid))) << pid;
    EXPECT_EQ(workers(), std::vector<pid_t>{});
    expect_only({});
}

// A page PDFium cannot read fails the job by its number, whichever worker draws it.
TEST_F(PdfOcrHarness, ADamagedPageIsNamedAndLeavesNothing)
{
    // Page 7 of nine refers to an object the file does not hold.
    std::ofstream(in / "holes.pdf", std::ios::binary)
        << testing::make_pdf(testing::letter_pages(8), {.missing_pages_after = 5});
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "holes.pdf"}, {{"op", "ocr"}, {"languages", {"eng"}}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    EXPECT_EQ(status["state"], "failed");
    EXPECT_EQ(status.value("error", ""), "Unsupported or damaged file: could not read page 7 of the PDF");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(workers(), std::vector<pid_t>{});
    expect_only({});
}

} // namespace
} // namespace ruvo
