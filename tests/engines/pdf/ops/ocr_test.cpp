#include "engines/pdf/ops/ocr.h"
#include "engines/pdf/ops/ocr_shares.h"
#include "engines/pdf/ops/page_shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "runtime/fan_out.h"
#include "runtime/runtime.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::error_text;
using testing::ScopedEnv;
using testing::ScratchDir;

TEST(PagePictureName, HasAtLeastFourDigits)
{
    const std::pair<int, const char*> cases[] = {
        {1, "p0001.jpg"}, {42, "p0042.jpg"}, {9999, "p9999.jpg"}, {10000, "p10000.jpg"}};
    for (const auto& [page, name] : cases)
        EXPECT_EQ(page_picture_name(page), name);
}

// Every word of `words` is in the text (the recognised layout may break a line).
::testing::AssertionResult has_text(const std::string& haystack, const std::string& words)
{
    std::istringstream split(words);
    for (std::string word; split >> word;) {
        if (haystack.find(word) == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << word << "\" is not in \"" << haystack << "\"";
    }
    return ::testing::AssertionSuccess();
}

// Whether `done` comes true, waiting as long as a busy machine may take to draw the
// pages and start the program.
bool comes_true(const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The process id a stand-in wrote into the file, once written.
std::optional<pid_t> pid_once_written(const fs::path& file)
{
    pid_t pid = 0;
    if (!comes_true([&] { return std::ifstream(file) >> pid && pid > 0; })) return std::nullopt;
    return pid;
}

// Recognising pages side by side needs two processors.
bool side_by_side_possible()
{
    return usable_processors() >= 2;
}

void expect_progress(const std::vector<double>& got, const std::vector<double>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

// Scanned pages shared by the suite; each test has its own output and temporary folders.
class Ocr : public testing::PdfJobFolders
{
  protected:
    static void SetUpTestSuite()
    {
        scans = std::make_unique<ScratchDir>();
        const fs::path first = testing::scanned_text(*scans / "first.jpg", "Quarterly harvest report");
        const fs::path second = testing::scanned_text(*scans / "second.jpg", "Second bicycle inventory");
        scans->write("harvest.pdf", testing::scan_pages_pdf({testing::read_file(first), testing::read_file(second)}));
        scans->write("SCAN.Pdf", testing::scan_pages_pdf({testing::read_file(first)}));
        testing::scanned_text(*scans / "photo.png", "Lighthouse keeper notes");
        scans->write("empty.pdf", testing::pageless_pdf());
        scans->write("one-page.pdf", testing::text_pdf(1));
    }
    static void TearDownTestSuite() { scans.reset(); }

    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    std::vector<fs::path> run(const fs::path& input, bool also_text, std::stop_token stop = {})
    {
        const json options{{"op", "ocr"}, {"languages", {"eng"}}, {"alsoText", also_text}};
        return run_pdf_job(
            {input}, out.path(), options, [this](double f) { progress.push_back(f); }, stop);
    }

    // A program folder with PDFium and the English data, and `script` as Tesseract.
    void use_stand_in(const std::string& script)
    {
        const fs::path programs = std::getenv("RUVO_TEST_PROGRAMS");
        fs::create_directory_symlink(programs / "pdfium", bin / "pdfium");
        bin.write("tesseract/tessdata/eng.traineddata", "data");
        testing::write_script(bin / "tesseract" / "tesseract", script);
        bin_env = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", bin.path().string());
    }

    // A stand-in Tesseract that notes, as it starts and again `seconds` later before it
    // ends, how many Tesseracts run and how many pages are drawn and recognised, one line
    // each into `notes`.
    void use_counting_stand_in(const std::string& seconds = "0.3")
    {
        fs::create_directories(running);
        use_stand_in("pictures=$(dirname \"$3\"); results=$(dirname \"$4\")\n"
                     "note() { echo \"$(ls '" +
                     running.string() +
                     "' | wc -l) $(ls \"$pictures\" | grep -c '^p.*\\.jpg$') $(ls \"$results\" | grep -c "
                     "'^o.*\\.pdf$')\" >> '" +
                     notes.string() +
                     "'; }\n"
                     "touch '" +
                     running.string() + "'/\"$(basename \"$3\")\"\nnote\nsleep " + seconds + "\nnote\ncp '" +
                     (*scans / "one-page.pdf").string() + "' \"$4.pdf\"\nrm '" + running.string() +
                     "'/\"$(basename \"$3\")\"\n");
    }

    static inline std::unique_ptr<ScratchDir> scans;
    ScratchDir bin;
    const fs::path running = bin / "running";
    const fs::path notes = bin / "notes";
    std::unique_ptr<ScopedEnv> bin_env;
    std::vector<double> progress;
};

TEST_F(Ocr, ScannedPagesBecomeOneSearchablePdfAndTheirText)
{
    const auto written = run(*scans / "harvest.pdf", true);
    const fs::path pdf = out / "harvest (searchable).pdf";
    ASSERT_EQ(written, (std::vector<fs::path>{pdf, out / "harvest (text).txt"}));
    checked_tool("qpdf", {"--check", pdf.string()});
    EXPECT_EQ(testing::page_count(pdf), 2);
    EXPECT_TRUE(has_text(testing::page_text(pdf, 1), "Quarterly harvest report"));
    EXPECT_TRUE(has_text(testing::page_text(pdf, 2), "Second bicycle inventory"));
    const std::string text = testing::read_file(written[1]);
    EXPECT_TRUE(has_text(text, "Quarterly harvest report Second bicycle inventory"));
    EXPECT_LT(text.find("Quarterly"), text.find("bicycle")) << text;
    EXPECT_TRUE(testing::recognition_progress(progress));
    EXPECT_EQ(temp.names(), std::vector<std::string>{}); // the work folder is gone
}

TEST_F(Ocr, AOnePagePdfOfAnyCaseIsRenderedAndItsPageKeptAsTesseractWroteIt)
{
    const auto written = run(*scans / "SCAN.Pdf", false);
    ASSERT_EQ(written, std::vector<fs::path>{out / "SCAN (searchable).pdf"});
    EXPECT_TRUE(has_text(testing::page_text(written[0], 1), "Quarterly harvest report"));
    // Copied, not joined: qpdf would have written its own document information.
    EXPECT_TRUE(has_text(checked_tool("pdfinfo", {written[0].string()}), "Tesseract")) << written[0];
}

TEST_F(Ocr, APictureIsRecognisedWithoutDrawing)
{
    const auto written = run(*scans / "photo.png", false);
    ASSERT_EQ(written, std::vector<fs::path>{out / "photo (searchable).pdf"});
    EXPECT_TRUE(has_text(testing::page_text(written[0], 1), "Lighthouse keeper notes"));
    expect_progress(progress, {0.15, 0.95, 1.0}); // nothing to draw: the drawing's share at once
}

TEST_F(Ocr, APdfWithoutPagesFailsInsteadOfWritingAnEmptyFile)
{
    EXPECT_EQ(error_text([&] { run(*scans / "empty.pdf", true); }), "the PDF has no pages");
    expect_nothing_left();
}

TEST_F(Ocr, AFileThatIsNoPdfFailsFromTheDrawingBeforeTesseractRuns)
{
    use_stand_in("touch '" + (bin / "ran").string() + "'\nexit 1\n");
    const fs::path fake = in.write("fake.pdf", "not a PDF at all");
    EXPECT_EQ(error_text([&] { run(fake, true); }),
              "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
    EXPECT_FALSE(fs::exists(bin / "ran"));
    expect_nothing_left();
    fs::remove(fake);
}

TEST_F(Ocr, TextThatIsMissingOrNotUtf8AddsNothingAndTheTextFileIsStillWritten)
{
    // Page 1 writes bad bytes, page 2 its text, page 3 no text file at all.
    use_stand_in("cp '" + (*scans / "one-page.pdf").string() + "' \"$4.pdf\"\n" +
                 "case \"$3\" in\n"
                 "  *p0001.jpg) printf '\\377\\376bad' > \"$4.txt\" ;;\n"
                 "  *p0002.jpg) printf 'page two\\n' > \"$4.txt\" ;;\n"
                 "esac\n");
    const fs::path three = in.write("three.pdf", testing::text_pdf(3));
    const auto written = run(three, true);
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(testing::page_count(written[0]), 3); // joined by qpdf
    checked_tool("qpdf", {"--check", written[0].string()});
    EXPECT_EQ(testing::read_file(written[1]), "page two\n");
    fs::remove(three);
}

TEST_F(Ocr, AFailureOnALaterPageLeavesNothing)
{
    use_stand_in("case \"$3\" in *p0002.jpg) echo 'page two unreadable' >&2; exit 1 ;; esac\n"
                 "cp '" +
                 (*scans / "one-page.pdf").string() + "' \"$4.pdf\"\n");
    EXPECT_EQ(error_text([&] { run(*scans / "harvest.pdf", true); }), "Tesseract failed: page two unreadable");
    expect_nothing_left();
}

TEST_F(Ocr, AStopWhileTesseractRunsKillsEveryRunningOneAndLeavesNothing)
{
    use_stand_in("echo $$ > '" + (bin / "pid-").string() + "'\"$(basename \"$3\")\"\nexec sleep 60\n");
    std::stop_source stop;
    std::string error;
    std::jthread job([&] { error = error_text([&] { run(*scans / "harvest.pdf", true, stop.get_token()); }); });
    std::vector<pid_t> running;
    for (const char* page : {"p0001.jpg", "p0002.jpg"}) {
        if (page != std::string("p0001.jpg") && !side_by_side_possible()) break;
        const auto pid = pid_once_written(bin / ("pid-" + std::string(page)));
        ASSERT_TRUE(pid) << page;
        running.push_back(*pid);
    }
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    for (const pid_t pid : running)
        EXPECT_TRUE(testing::process_ends_soon(pid)) << pid;
    expect_nothing_left();
}

// Page 1 finishes only once page 2 has: one at a time, page 1 would wait in vain.
TEST_F(Ocr, PagesAreRecognisedSideBySideAndJoinedInPageOrder)
{
    if (!side_by_side_possible()) GTEST_SKIP() << "one processor";
    const std::string page_two_done = (bin / "page-two-done").string();
    use_stand_in("case \"$3\" in\n"
                 "  *p0001.jpg) i=0\n"
                 "    while [ ! -e '" +
                 page_two_done +
                 "' ]; do\n"
                 "      i=$((i + 1)); [ $i -gt 1200 ] && { echo 'page two never ran beside page one' >&2; exit 1; }\n"
                 "      sleep 0.05\n"
                 "    done\n"
                 "    printf 'page one\\n' > \"$4.txt\" ;;\n"
                 "  *p0002.jpg) printf 'page two\\n' > \"$4.txt\" ;;\n"
                 "esac\n"
                 "cp '" +
                 (*scans / "one-page.pdf").string() +
                 "' \"$4.pdf\"\n"
                 "case \"$3\" in *p0002.jpg) touch '" +
                 page_two_done + "' ;; esac\n");
    const auto written = run(*scans / "harvest.pdf", true);
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(testing::page_count(written[0]), 2);
    EXPECT_EQ(testing::read_file(written[1]), "page one\npage two\n");
    EXPECT_TRUE(testing::recognition_progress(progress));
}

// A worker handed one thread runs one Tesseract at a time, however many processors the
// machine has: page 2 starts only once page 1 has ended.
TEST_F(Ocr, AWorkerRunsNoMoreTesseractsAtOnceThanTheThreadsItIsHanded)
{
    if (!side_by_side_possible()) GTEST_SKIP() << "one processor: one Tesseract at a time in any case";
    const std::string page_one_done = (bin / "page-one-done").string();
    use_stand_in("case \"$3\" in\n"
                 "  *p0001.jpg) sleep 1; touch '" +
                 page_one_done +
                 "' ;;\n"
                 "  *p0002.jpg) [ -e '" +
                 page_one_done +
                 "' ] || { echo 'page two ran beside page one' >&2; exit 1; } ;;\n"
                 "esac\n"
                 "cp '" +
                 (*scans / "one-page.pdf").string() + "' \"$4.pdf\"\n");
    set_thread_share(1);
    const std::string error = error_text([&] { run(*scans / "harvest.pdf", false); });
    set_thread_share(0);
    EXPECT_EQ(error, "");
}

// Each page's Tesseract notes, as it starts and again before it ends, how many Tesseracts
// run and how many pages are drawn and recognised. The drawing of the next page is one of
// the share's threads: no more Tesseracts than the share run, and a page is drawn only once
// the Tesseracts have room for it, never more than the share ahead of those recognised.
// Each lasts long enough for a drawing that runs ahead to show; kept to the share, none
// shows at any speed of the machine.
TEST_F(Ocr, TheDrawingAndTheTesseractsKeepToTheShare)
{
    use_counting_stand_in();
    const std::string page = testing::read_file(*scans / "first.jpg");
    const fs::path four = in.write("four.pdf", testing::scan_pages_pdf({page, page, page, page}));
    for (const unsigned share : {1U, 2U}) {
        SCOPED_TRACE("a share of " + std::to_string(share));
        fs::create_directories(running);
        {
            const ThreadShareHere here(share);
            ASSERT_EQ(run(four, false), std::vector<fs::path>{out / "four (searchable).pdf"});
        }
        std::istringstream lines(testing::read_file(notes));
        std::size_t seen = 0;
        for (unsigned tesseracts = 0, drawn = 0, recognised = 0; lines >> tesseracts >> drawn >> recognised; ++seen) {
            EXPECT_LE(tesseracts, share);
            EXPECT_LE(drawn, recognised + share) << tesseracts << " running";
        }
        EXPECT_EQ(seen, 8U);
        fs::remove(notes);
        fs::remove(out / "four (searchable).pdf");
    }
    fs::remove(four);
}

// Workers that share a job's pages share its processors (their parts together) in
// proportion to their pages, at least one each, and so run no more Tesseracts together
// than the job's processors: 10 pages in 4 parts of 2, 3, 2 and 3 pages, with one
// processor each, run one Tesseract each, the parts of 3 pages too. Each lasts longer
// than a page takes to draw, so that a second would show.
TEST_F(Ocr, WorkersSharingAJobsPagesRunNoMoreTesseractsTogetherThanItsProcessors)
{
    use_counting_stand_in("2");
    const fs::path ten = in.write("ten.pdf", testing::text_pdf(10));
    JobContext context;
    context.job.inputs = {ten.string()};
    context.job.output_dir = out.path().string();
    context.job.options = {{"op", "ocr"}, {"languages", {"eng"}}};
    context.page_share = PageShare{1, 4};
    {
        const ThreadShareHere here(1);
        ASSERT_TRUE(run_joined_page_share(context));
    }
    std::istringstream lines(testing::read_file(notes));
    std::size_t seen = 0;
    for (unsigned tesseracts = 0, drawn = 0, recognised = 0; lines >> tesseracts >> drawn >> recognised; ++seen)
        EXPECT_EQ(tesseracts, 1U);
    EXPECT_EQ(seen, 6U);
    fs::remove(ten);
}

// The share grows while page 1 is read by the one Tesseract it allowed: the pages after it
// are read side by side, as many as the share has grown to.
TEST_F(Ocr, AShareThatGrowsWhilePagesAreRecognisedIsFollowedFromTheNextPage)
{
    const fs::path started = bin / "page-one-started";
    const fs::path grown = bin / "grown";
    const fs::path running = bin / "running";
    fs::create_directories(running);
    use_stand_in(
        "case \"$3\" in\n"
        "  *p0001.jpg) touch '" +
        started.string() + "'; i=0\n    while [ ! -e '" + grown.string() +
        "' ]; do i=$((i + 1)); [ $i -gt 1200 ] && exit 1; sleep 0.05; done ;;\n"
        "  *) touch '" +
        running.string() +
        "'/\"$(basename \"$3\")\"; i=0\n"
        "    while [ \"$(ls '" +
        running.string() +
        "' | wc -l)\" -lt 3 ]; do\n"
        "      i=$((i + 1)); [ $i -gt 1200 ] && { echo \"$(basename \"$3\") was read with fewer beside it\" >&2; "
        "exit 1; }\n"
        "      sleep 0.05\n"
        "    done ;;\n"
        "esac\n"
        "cp '" +
        (*scans / "one-page.pdf").string() + "' \"$4.pdf\"\n");
    const fs::path four = in.write("four.pdf", testing::text_pdf(4));
    std::atomic<unsigned> share{1};
    std::string error;
    std::jthread job([&] {
        const ThreadShareHere here(share);
        error = error_text([&] { run(four, false); });
    });
    ASSERT_TRUE(comes_true([&] { return fs::exists(started); }));
    share = 3;
    std::ofstream{grown};
    job.join();
    EXPECT_EQ(error, "");
    fs::remove(four);
}

// Page 2 fails while page 1 is still being read: page 1's program is stopped, and the
// failure is what the job reports.
TEST_F(Ocr, AFailedPageStopsThePagesBesideItAndIsTheErrorReported)
{
    if (!side_by_side_possible()) GTEST_SKIP() << "one processor";
    const fs::path page_one = bin / "pid-page-one";
    use_stand_in("case \"$3\" in\n"
                 "  *p0001.jpg) echo $$ > '" +
                 page_one.string() +
                 "'; exec sleep 60 ;;\n"
                 "  *p0002.jpg) i=0\n"
                 "    while [ ! -s '" +
                 page_one.string() +
                 "' ] && [ $i -lt 1200 ]; do i=$((i + 1)); sleep 0.05; done\n"
                 "    echo 'page two unreadable' >&2; exit 1 ;;\n"
                 "esac\n");
    EXPECT_EQ(error_text([&] { run(*scans / "harvest.pdf", true); }), "Tesseract failed: page two unreadable");
    const auto pid = pid_once_written(page_one);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(testing::process_ends_soon(*pid));
    expect_nothing_left();
}

TEST_F(Ocr, AStopWhileDrawingEndsBeforeTheNextPage)
{
    use_stand_in("touch '" + (bin / "ran").string() + "'\nexit 1\n");
    std::stop_source stop;
    const json options{{"op", "ocr"}, {"languages", {"eng"}}};
    EXPECT_EQ(error_text([&] {
                  run_pdf_job(
                      {*scans / "harvest.pdf"}, out.path(), options,
                      [&](double fraction) {
                          progress.push_back(fraction);
                          stop.request_stop();
                      },
                      stop.get_token());
              }),
              "Cancelled");
    // Stopped at the first report: page 1, perhaps page 2 too, drawn; nothing recognised.
    ASSERT_EQ(progress.size(), 1U);
    EXPECT_TRUE(progress[0] == 0.075 || progress[0] == 0.15) << progress[0];
    EXPECT_FALSE(fs::exists(bin / "ran"));
    expect_nothing_left();
}

// A worker given a share of a PDF's pages draws and recognises only those (their pictures
// named by their numbers in the whole document), each into a PDF of its own in the
// output folder; a share that holds no page writes nothing and starts no Tesseract.
// A page share names a part below its count of parts, from 1 to 64, for the text
// recognition's shares and toImages' alike; nothing is drawn for one that does not.
TEST_F(Ocr, ASharePastItsCountOfPartsIsRefused)
{
    const fs::path five = in.write("five.pdf", testing::text_pdf(5));
    const json ocr = {{"op", "ocr"}, {"languages", {"eng"}}};
    const json to_images = {{"op", "toImages"}, {"format", "png"}, {"dpi", 72}};
    const PageShare refused[] = {{0, 0}, {2, 2}, {5, 3}, {0, 65}};
    for (const PageShare share : refused) {
        SCOPED_TRACE(std::to_string(share.part) + " of " + std::to_string(share.parts));
        for (const json& options : {ocr, to_images}) {
            JobContext context;
            context.job.inputs = {five.string()};
            context.job.output_dir = out.path().string();
            context.job.options = options;
            context.page_share = share;
            EXPECT_EQ(error_text([&] { run_joined_page_share(context); }),
                      "Invalid options: a page share must name a part below its count of parts, from 1 to 64")
                << options.dump();
        }
    }
    EXPECT_EQ(out.names(), std::vector<std::string>{});
}

TEST_F(Ocr, AShareRecognisesOnlyItsRunOfPages)
{
    const fs::path pictures = bin / "pictures";
    use_stand_in("basename \"$3\" >> '" + pictures.string() + "'\ncp '" + (*scans / "one-page.pdf").string() +
                 "' \"$4.pdf\"\n");
    const fs::path five = in.write("five.pdf", testing::text_pdf(5));
    struct Case {
        std::uint32_t part;
        std::uint32_t parts;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        {1, 2, {"p0003.jpg", "p0004.jpg", "p0005.jpg"}},
        {3, 4, {"p0004.jpg", "p0005.jpg"}},
        {1, 8, {"p0001.jpg"}},
        {0, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " of " + std::to_string(c.parts));
        JobContext context;
        context.job.inputs = {five.string()};
        context.job.output_dir = out.path().string();
        context.job.options = {{"op", "ocr"}, {"languages", {"eng"}}};
        context.page_share = PageShare{c.part, c.parts};
        const std::optional<JobOutputs> written = run_joined_page_share(context);
        ASSERT_TRUE(written);
        std::vector<std::string> drawn;
        if (fs::exists(pictures)) {
            std::istringstream lines(testing::read_file(pictures));
            for (std::string line; std::getline(lines, line);)
                drawn.push_back(line);
            fs::remove(pictures);
        }
        std::ranges::sort(drawn);
        EXPECT_EQ(drawn, c.pictures);
        JobOutputs pages;
        for (std::size_t page = 1; page <= c.pictures.size(); ++page)
            pages.push_back(out / ("o000" + std::to_string(page) + ".pdf"));
        EXPECT_EQ(*written, pages);
        for (const fs::path& page : *written)
            EXPECT_EQ(testing::page_count(page), 1);
        for (const std::string& name : out.names())
            fs::remove(out / name);
        EXPECT_EQ(temp.names(), std::vector<std::string>{});
    }
    fs::remove(five);
}

// The shares' pages joined in share order, shares without pages skipped, make the outputs
// of the whole document's recognition, a text missing or not UTF-8 adding nothing; no
// page at all is a PDF without pages.
TEST_F(Ocr, TheSharesPagesAreJoinedInOrder)
{
    const fs::path pieces = in / "pieces";
    fs::create_directories(pieces);
    const std::pair<const char*, const char*> pages[] = {
        {"a", "first\n"}, {"b", "second\n"}, {"c", "\xff\xfe bad\n"}, {"d", nullptr}};
    for (const auto& [name, text] : pages) {
        std::ofstream(pieces / (std::string(name) + ".pdf"), std::ios::binary) << testing::text_pdf(1);
        if (text) std::ofstream(pieces / (std::string(name) + ".txt"), std::ios::binary) << text;
    }
    JobContext context;
    context.job.inputs = {(*scans / "harvest.pdf").string()};
    context.job.output_dir = out.path().string();
    context.job.options = {{"op", "ocr"}, {"languages", {"eng"}}, {"alsoText", true}};
    const OcrOp op = std::get<OcrOp>(parse_pdf_options(context.job.options));
    const JobOutputs written = join_ocr_shares(
        op, context, {{}, {pieces / "b.pdf", pieces / "c.pdf"}, {}, {pieces / "d.pdf", pieces / "a.pdf"}});
    ASSERT_EQ(written, (JobOutputs{out / "harvest (searchable).pdf", out / "harvest (text).txt"}));
    EXPECT_EQ(testing::page_count(written[0]), 4);
    checked_tool("qpdf", {"--check", written[0].string()});
    EXPECT_EQ(testing::read_file(written[1]), "second\nfirst\n");
    EXPECT_EQ(error_text([&] { join_ocr_shares(op, context, {{}, {}}); }), "the PDF has no pages");
    fs::remove_all(pieces);
}

} // namespace
} // namespace ruvo
