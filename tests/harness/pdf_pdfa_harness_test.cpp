// The PDF/A copy end to end through ruvo-harness: the real command, queue, PDFium and
// the program folder's Typst, the output judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "platform/fake_home.h"
#include "support/live_harness.h"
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

class PdfPdfaHarness : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* found = std::getenv("RUVO_TEST_PROGRAMS");
        if (found == nullptr || !fs::exists(fs::path(found) / "pdfium" / "libpdfium.so") ||
            !fs::exists(fs::path(found) / "typst"))
            GTEST_SKIP() << "the program folder is not laid out (run make setup)";
        programs = found;
        for (const fs::path& folder : {in, out, tmp})
            fs::create_directories(folder);
        tmp_env = std::make_unique<ScopedEnv>("TMPDIR", tmp.string());
        std::ofstream(in / "report.pdf", std::ios::binary) << testing::text_pdf(3);
    }

    void use_programs(const fs::path& folder)
    {
        bin_env = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", folder.string());
    }

    testing::FakeHome home;
    fs::path in = home.path() / "in";
    fs::path out = home.path() / "out";
    fs::path tmp = home.path() / "tmp";
    fs::path programs;
    std::unique_ptr<ScopedEnv> tmp_env;
    std::unique_ptr<ScopedEnv> bin_env;
};

TEST_F(PdfPdfaHarness, ThePdfBecomesASearchablePdfA2bOfAsManyPages)
{
    use_programs(programs);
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
    const fs::path pid_file = home.path() / "typst.pid";
    fs::create_directories(folder);
    fs::create_directory_symlink(programs / "pdfium", folder / "pdfium");
    testing::write_script(folder / "typst", "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
    use_programs(folder);
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "toPdfa"}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const auto pid = testing::read_pid_file(pid_file);
    ASSERT_TRUE(pid);
    EXPECT_FALSE(names_in(tmp).empty()); // the pictures and the source wait in the work folder
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_TRUE(testing::process_ends_soon(*pid));
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
