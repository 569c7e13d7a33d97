// The PDF/A copy end to end through ruvo-harness: the real command, queue, PDFium and
// the program folder's Typst, the output judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engines/docs/doc_test_tools.h"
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

class PdfPdfaHarness : public testing::PdfHarnessTest
{
  protected:
    PdfPdfaHarness() : PdfHarnessTest({"typst"}) {}

    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        if (IsSkipped()) return;
        std::ofstream(in / "report.pdf", std::ios::binary) << testing::text_pdf(3);
    }
};

TEST_F(PdfPdfaHarness, ThePdfBecomesASearchablePdfA2bOfAsManyPages)
{
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "toPdfa"}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json status = harness.final_status(ids[0]);
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path pdf = out / "report (PDF-A).pdf";
    EXPECT_EQ(status["outputs"], json::array({pdf.string()}));
    const std::string meta = checked_tool("pdfinfo", {"-meta", pdf.string()});
    EXPECT_NE(meta.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << meta;
    EXPECT_NE(meta.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << meta;
    checked_tool("qpdf", {"--check", pdf.string()});
    EXPECT_EQ(testing::page_count(pdf), 3);
    EXPECT_NE(testing::page_text(pdf, 2).find("Page 2"), std::string::npos);
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{"report (PDF-A).pdf"});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

TEST_F(PdfPdfaHarness, ACancelDuringTypstLeavesNoProcessPartFileOrWorkFolder)
{
    const fs::path folder = home.path() / "programs";
    fs::create_directories(folder);
    fs::create_directory_symlink(programs / "pdfium", folder / "pdfium");
    // Typst runs in a sandbox of its own, which it cannot tell its process id from: it is
    // found by its command line.
    testing::write_script(folder / "typst", "exec sleep 60.2468\n");
    use_programs(folder);
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "toPdfa"}}, out);
    ASSERT_EQ(ids.size(), 1U);
    std::vector<pid_t> running;
    for (int i = 0; i < 1000 && running.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = testing::processes_with("60.2468");
    }
    ASSERT_FALSE(running.empty());
    EXPECT_FALSE(names_in(tmp).empty()); // the pictures and the source wait in the work folder
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    for (const pid_t pid : running)
        EXPECT_TRUE(testing::process_ends_soon(pid));
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
