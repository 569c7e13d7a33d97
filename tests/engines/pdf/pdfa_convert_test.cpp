// The PDF/A copy end to end through the PDF job: Typst of the program folder, or a
// stand-in where a failure is needed, the output judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "engines/docs/doc_test_tools.h"
#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::checked_tool;
using testing::error_text;
using testing::ScopedEnv;
using testing::ScratchDir;

struct WordBox {
    double x_min = 0, y_min = 0;
};

// Where pdftotext finds the word on the page (top-left origin), if it does.
std::optional<WordBox> word_box(const fs::path& pdf, int page, const std::string& word)
{
    const std::string number = std::to_string(page);
    const std::string html = checked_tool("pdftotext", {"-bbox", "-f", number, "-l", number, pdf.string(), "-"});
    const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    std::smatch match;
    if (!std::regex_search(html, match, pattern)) return std::nullopt;
    return WordBox{std::stod(match[1]), std::stod(match[2])};
}

class PdfaConvert : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    std::vector<fs::path> run(const fs::path& input, std::stop_token stop = {})
    {
        return run_pdf_job(
            {input}, out.path(), json{{"op", "toPdfa"}}, [this](double f) { progress.push_back(f); }, stop);
    }

    // A program folder with PDFium and `script` as Typst.
    void use_stand_in(const std::string& script)
    {
        const fs::path programs = std::getenv("RUVO_TEST_PROGRAMS");
        fs::create_directory_symlink(programs / "pdfium", bin / "pdfium");
        testing::write_script(bin / "typst", script);
        bin_env = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", bin.path().string());
    }

    ScratchDir bin;
    std::unique_ptr<ScopedEnv> bin_env;
    std::vector<double> progress;
};

TEST_F(PdfaConvert, TypstMakesAPdfA2bWithTheTextWhereItStood)
{
    const fs::path input = in.write("report.pdf", testing::make_pdf(testing::letter_pages(4)));
    const auto written = run(input);
    const fs::path pdf = out / "report (PDF-A).pdf";
    ASSERT_EQ(written, std::vector<fs::path>{pdf});

    const std::string meta = checked_tool("pdfinfo", {"-meta", pdf.string()});
    EXPECT_NE(meta.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << meta;
    EXPECT_NE(meta.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << meta;
    checked_tool("qpdf", {"--check", pdf.string()});
    EXPECT_EQ(testing::page_count(pdf), 4);
    EXPECT_NE(testing::page_text(pdf, 3).find("Page 3"), std::string::npos);
    // The invisible word starts where the drawn one did. It is set a little larger (the
    // size is the character box's height, not the font size), so its top may sit up to a
    // quarter of the 24-point size higher.
    for (const int page : {1, 4}) {
        const auto before = word_box(input, page, "Page");
        const auto after = word_box(pdf, page, "Page");
        ASSERT_TRUE(before && after) << page;
        EXPECT_NEAR(after->x_min, before->x_min, 1) << page;
        EXPECT_NEAR(after->y_min, before->y_min, 6) << page;
    }
    const std::vector<double> expected{0.15, 0.3, 0.45, 0.6, 1.0};
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-6) << i;
    EXPECT_EQ(temp.names(), std::vector<std::string>{}); // the work folder is gone
}

TEST_F(PdfaConvert, APdfWithoutPagesFailsInsteadOfWritingABlankPage)
{
    use_stand_in("touch '" + (bin / "ran").string() + "'\n");
    const fs::path input = in.write("empty.pdf", testing::pageless_pdf());
    EXPECT_EQ(error_text([&] { run(input); }), "the PDF has no pages");
    EXPECT_FALSE(fs::exists(bin / "ran"));
    expect_nothing_left();
}

TEST_F(PdfaConvert, TypstFailuresLeaveNothing)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"echo 'error: unknown font' >&2\nexit 1\n", "Typst failed: error: unknown font"},
        // Ends well but writes nothing: the copy fails.
        {"exit 0\n", "No such file or directory (os error 2)"},
    };
    const fs::path input = in.write("one.pdf", testing::text_pdf(1));
    use_stand_in("");
    for (const auto& c : cases) {
        testing::write_script(bin / "typst", c.script);
        EXPECT_EQ(error_text([&] { run(input); }), c.error) << c.script;
        expect_nothing_left();
    }
}

TEST_F(PdfaConvert, AStopWhileTypstRunsKillsItAndLeavesNothing)
{
    // Typst runs in a sandbox of its own, which it cannot tell its process id from: it is
    // found by its command line.
    use_stand_in("exec sleep 60.4321\n");
    const fs::path input = in.write("one.pdf", testing::text_pdf(2));
    std::stop_source stop;
    std::string error;
    std::jthread job([&] { error = error_text([&] { run(input, stop.get_token()); }); });
    std::vector<pid_t> running;
    for (int i = 0; i < 1000 && running.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        running = testing::processes_with("60.4321");
    }
    ASSERT_FALSE(running.empty());
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    for (const pid_t pid : running)
        EXPECT_TRUE(testing::process_ends_soon(pid));
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
