// A presentation and a PDF/A copy drawn by several workers at once through ruvo-harness:
// the real command, queue, PDFium and the program folder's Typst, the outputs judged by
// unzip, ImageMagick, poppler and qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "runtime/processors.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::checked_tool;
using testing::LiveHarness;

class PdfPageSharesHarness : public testing::PdfHarnessTest
{
  protected:
    PdfPageSharesHarness() : PdfHarnessTest({"typst"}) {}

    // The workers of the harness's jobs that are running.
    std::vector<pid_t> workers() const { return testing::processes_mentioning(tmp.string(), "ruvo-job-worker"); }

    // "widening.pdf", six pages each wider than the one before and with a text of its own,
    // through the operation `op` into the output folder.
    void convert_widening_pdf(const std::string& op)
    {
        std::vector<testing::FixturePage> pages;
        for (int k = 1; k <= 6; ++k)
            pages.push_back({400.0f + 40.0f * static_cast<float>(k), 600, "Page number " + std::to_string(k)});
        std::ofstream(in / "widening.pdf", std::ios::binary) << testing::make_pdf(pages);
        LiveHarness harness(home.path());
        const auto ids = harness.enqueue("pdf", {in / "widening.pdf"}, {{"op", op}}, out);
        ASSERT_EQ(ids.size(), 1U);
        const json status = harness.final_status(ids[0]);
        ASSERT_EQ(status["state"], "done") << status.dump();
        EXPECT_EQ(harness.finish(), 0);
    }
};

class PdfPageSharesOfEachOp : public PdfPageSharesHarness, public ::testing::WithParamInterface<std::string>
{
  protected:
    // The error the job of the operation on `pdf` failed with; no worker is left.
    std::string error_of(const fs::path& pdf)
    {
        LiveHarness harness(home.path());
        const auto ids = harness.enqueue("pdf", {pdf}, {{"op", GetParam()}}, out);
        if (ids.size() != 1) return "not one job";
        const json status = harness.final_status(ids[0]);
        EXPECT_EQ(status["state"], "failed");
        EXPECT_EQ(harness.finish(), 0);
        EXPECT_EQ(workers(), std::vector<pid_t>{});
        return status.value("error", "");
    }
};

// The width in pixels of each slide's picture, in slide order.
std::vector<int> slide_picture_widths(const fs::path& pptx, const fs::path& folder)
{
    checked_tool("unzip", {"-q", "-o", pptx.string(), "-d", folder.string()});
    std::vector<int> widths;
    for (int k = 1; fs::exists(folder / "ppt" / "slides" / ("slide" + std::to_string(k) + ".xml")); ++k) {
        const std::string rels =
            testing::read_file(folder / "ppt" / "slides" / "_rels" / ("slide" + std::to_string(k) + ".xml.rels"));
        std::smatch media;
        if (!std::regex_search(rels, media, std::regex(R"(\.\./(media/[^"]+))"))) {
            ADD_FAILURE() << rels;
            break;
        }
        widths.push_back(
            std::stoi(checked_tool("identify", {"-format", "%w", (folder / "ppt" / media[1].str()).string()})));
    }
    return widths;
}

// Every page comes out once and in order, whichever worker drew it.
TEST_F(PdfPageSharesHarness, ASharedPresentationHasEverySlideInOrder)
{
    convert_widening_pdf("toSlides");
    if (HasFatalFailure()) return;

    const std::vector<int> widths = slide_picture_widths(out / "widening.pptx", home.path() / "unzipped");
    ASSERT_EQ(widths.size(), 6U);
    for (std::size_t k = 1; k < widths.size(); ++k)
        EXPECT_GT(widths[k], widths[k - 1]) << k;
    EXPECT_EQ(testing::names_in(tmp), std::vector<std::string>{});
}

TEST_F(PdfPageSharesHarness, ASharedPdfaCopyHasEveryPageInOrderWithItsText)
{
    convert_widening_pdf("toPdfa");
    if (HasFatalFailure()) return;

    const fs::path pdf = out / "widening (PDF-A).pdf";
    checked_tool("qpdf", {"--check", pdf.string()});
    ASSERT_EQ(testing::page_count(pdf), 6);
    for (int k = 1; k <= 6; ++k)
        EXPECT_NE(testing::page_text(pdf, k).find("Page number " + std::to_string(k)), std::string::npos) << k;
    EXPECT_EQ(testing::names_in(tmp), std::vector<std::string>{});
}

// Pages slow to draw keep two workers or more busy at once (a share without pages ends
// at once); a cancel ends them all and leaves nothing.
TEST_P(PdfPageSharesOfEachOp, SeveralWorkersDrawOnePdfAndACancelEndsThemAll)
{
    if (usable_processors() < 2) GTEST_SKIP() << "one worker draws all pages on this machine";
    const std::string slow = (fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "slow-paths.pdf").string();
    checked_tool("qpdf", {"--empty", "--pages", slow, slow, slow, slow, "--", (in / "slow.pdf").string()});
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "slow.pdf"}, {{"op", GetParam()}}, out);
    ASSERT_EQ(ids.size(), 1U);

    // Workers still drawing a second after they were seen.
    const auto busy = [&] {
        const std::vector<pid_t> before = workers();
        std::this_thread::sleep_for(1s);
        std::size_t still = 0;
        for (const pid_t pid : workers())
            still += std::ranges::count(before, pid);
        return still;
    };
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    while (busy() < 2 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_GE(busy(), 2U);

    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(workers(), std::vector<pid_t>{});
    expect_only({});
}

// A PDF without pages gives every worker nothing to draw, and the job its own error.
TEST_P(PdfPageSharesOfEachOp, APdfWithoutPagesKeepsItsError)
{
    std::ofstream(in / "empty.pdf", std::ios::binary) << testing::make_pdf({});
    EXPECT_EQ(error_of(in / "empty.pdf"), "the PDF has no pages");
    expect_only({});
}

// A page PDFium cannot read fails the job by its number, whichever worker draws it, and
// nothing is left under a final name or in a work folder.
TEST_P(PdfPageSharesOfEachOp, ADamagedPageIsNamedAndLeavesNothing)
{
    // Page 7 of nine refers to an object the file does not hold.
    std::ofstream(in / "holes.pdf", std::ios::binary)
        << testing::make_pdf(testing::letter_pages(8), {.missing_pages_after = 5});
    EXPECT_EQ(error_of(in / "holes.pdf"), "Unsupported or damaged file: could not read page 7 of the PDF");
    expect_only({});
}

INSTANTIATE_TEST_SUITE_P(Ops, PdfPageSharesOfEachOp, ::testing::Values("toSlides", "toPdfa"));

} // namespace
} // namespace ruvo
