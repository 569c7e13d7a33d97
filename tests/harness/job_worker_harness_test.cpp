// PDF and picture work in ruvo-job-worker, end to end through ruvo-harness: a PDF that
// makes PDFium end the process fails that job only, a cancel stops the work itself (the
// process tree's processor time stops growing) and leaves nothing, thumbnails never
// wait behind another job's drawing, and several workers draw one toImages job's pages.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "runtime/processors.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/test_models.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::LiveHarness;
using testing::names_in;
using testing::ScopedEnv;

const fs::path kFixtures = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf";

// One line of /proc/<pid>/stat split after the command name; empty when the process is gone.
std::vector<std::string> stat_fields(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return {};
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = stat_fields(std::stoi(name));
        // The fields after the name: state, parent, ...
        if (fields.size() > 1 && std::stoi(fields[1]) == parent) children.push_back(std::stoi(name));
    }
    return children;
}

std::vector<pid_t> tree_of(pid_t root)
{
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const pid_t child : children_of(tree[i]))
            tree.push_back(child);
    return tree;
}

// The harness this test started.
pid_t harness_pid()
{
    for (const pid_t child : children_of(::getpid())) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() == "ruvo-harness")
            return child;
    }
    ADD_FAILURE() << "no harness running";
    return ::getpid();
}

// The processor time the process tree has used, its reaped children's included, in seconds.
double tree_cpu_seconds(pid_t root)
{
    long ticks = 0;
    for (const pid_t pid : tree_of(root)) {
        const auto fields = stat_fields(pid);
        // utime, stime, cutime and cstime are the 14th to 17th fields of the whole line.
        if (fields.size() > 14)
            for (std::size_t i = 11; i <= 14; ++i)
                ticks += std::stol(fields[i]);
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> workers_in(pid_t root)
{
    std::vector<pid_t> workers;
    for (const pid_t pid : tree_of(root)) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == "ruvo-job-worker")
            workers.push_back(pid);
    }
    return workers;
}

bool is_final_state(const json& status)
{
    const std::string state = status.value("state", "");
    return state == "done" || state == "failed" || state == "cancelled";
}

class JobWorkerHarness : public testing::PdfHarnessTest
{
  protected:
    void SetUp() override
    {
        PdfHarnessTest::SetUp();
        if (IsSkipped()) return;
        std::ofstream(in / "report.pdf", std::ios::binary) << testing::text_pdf(3);
    }

    // Waits until the harness and what it started have used another half second of the
    // processor: the job's work is under way.
    static void wait_until_busy(pid_t harness)
    {
        const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
        const double at_start = tree_cpu_seconds(harness);
        while (tree_cpu_seconds(harness) < at_start + 0.5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_GE(tree_cpu_seconds(harness), at_start + 0.5);
    }

    // Waits until at least `count` workers run under the harness; answers how many do.
    static std::size_t wait_for_workers(pid_t harness, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
        while (workers_in(harness).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return workers_in(harness).size();
    }

    // Cancels the job while it runs: it ends cancelled, and no worker of its is left.
    void cancel_ends_every_worker(LiveHarness& harness, const std::string& id, pid_t root)
    {
        ASSERT_FALSE(is_final_state(harness.call("list_jobs", json::object())["result"][0]["status"]));
        EXPECT_EQ(harness.call("cancel_job", {{"id", id}})["result"], true);
        EXPECT_EQ(harness.final_status(id)["state"], "cancelled");
        // The job reads cancelled at once; its workers are killed and reaped right after.
        const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
        while (!workers_in(root).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(workers_in(root), std::vector<pid_t>{});
        EXPECT_EQ(harness.finish(), 0);
    }
    // The same, and no file of the job is left: it had finished none.
    void cancel_leaves_nothing(LiveHarness& harness, const std::string& id, pid_t root)
    {
        cancel_ends_every_worker(harness, id, root);
        expect_only({});
    }
};

TEST_F(JobWorkerHarness, APdfThatEndsPdfiumFailsItsJobOnlyAndTheNextJobConverts)
{
    fs::copy_file(kFixtures / "pdfium-trap-on-edit.pdf", in / "trap.pdf");
    const json edits[] = {
        {{"op", "stamp"}, {"spec", {{"pageNumbers", json::object()}}}},
        {{"op", "fill"},
         {"spec", {{"texts", {{{"page", 1}, {"text", "Approved"}, {"x", 0.5}, {"y", 0.1}, {"size", 14}}}}}}},
        {{"op", "fill"},
         {"spec",
          {{"shapes",
            {{{"page", 1},
              {"kind", "highlight"},
              {"x", 0.1},
              {"y", 0.1},
              {"w", 0.4},
              {"h", 0.1},
              {"color", "#ffff00"}}}}}}},
    };
    LiveHarness harness(home.path());
    for (const json& options : edits) {
        const auto ids = harness.enqueue("pdf", {in / "trap.pdf"}, options, out);
        ASSERT_EQ(ids.size(), 1U);
        const json status = harness.final_status(ids[0]);
        EXPECT_EQ(status["state"], "failed") << options.dump();
        EXPECT_TRUE(status.value("error", "").starts_with("the PDF is damaged (page ")) << status.dump();
        EXPECT_TRUE(status.value("error", "").ends_with(" could not be edited)")) << status.dump();
    }
    const auto next =
        harness.enqueue("pdf", {in / "report.pdf"}, {{"op", "stamp"}, {"spec", {{"header", "Draft"}}}}, out);
    ASSERT_EQ(next.size(), 1U);
    const json done = harness.final_status(next[0]);
    EXPECT_EQ(done["state"], "done") << done.dump();
    EXPECT_EQ(harness.finish(), 0);
    expect_only({"report (numbered).pdf"});
}

struct CancelCase {
    const char* name;
    const char* tool;
    json options;
};

TEST_F(JobWorkerHarness, ACancelStopsTheWorkWithinASecondAndLeavesNothing)
{
    // 196 megapixels of one colour: quick to write, slow to work on.
    const fs::path huge = in / "huge.png";
    testing::checked_tool("vips", {"black", huge.string() + "[compression=1]", "14000", "14000", "--bands", "3"});
    const fs::path noisy =
        testing::magick({"-size", "3000x3000", "xc:gray", "+noise", "Random", (in / "noisy.png").string()});
    const fs::path models = home.path() / "models";
    fs::create_directories(models);
    fs::copy_file(testing::real_background_model(), models / "u2netp.onnx");
    const ScopedEnv models_dir("RUVO_MODELS_DIR", models.string());
    fs::copy_file(kFixtures / "slow-paths.pdf", in / "slow-paths.pdf");

    const std::pair<fs::path, CancelCase> cases[] = {
        {in / "slow-paths.pdf", {"drawing slow paths", "pdf", {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}}}},
        {huge, {"background removal", "image", {{"format", "png"}, {"removeBackground", true}}}},
        {noisy, {"AVIF encoding", "image", {{"format", "avif"}}}},
    };
    for (const auto& [input, c] : cases) {
        SCOPED_TRACE(c.name);
        const fs::path run_dir = home.path() / c.tool / input.filename();
        fs::create_directories(run_dir);
        LiveHarness harness(run_dir);
        const auto ids = harness.enqueue(c.tool, {input}, c.options, out);
        ASSERT_EQ(ids.size(), 1U);
        const pid_t root = harness_pid();
        wait_until_busy(root);
        ASSERT_FALSE(is_final_state(harness.call("list_jobs", json::object())["result"][0]["status"]));

        EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
        const auto cancelled_at = std::chrono::steady_clock::now();
        EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
        std::this_thread::sleep_until(cancelled_at + 1s);
        const double after_a_second = tree_cpu_seconds(root);
        std::this_thread::sleep_for(1s);
        EXPECT_LT(tree_cpu_seconds(root) - after_a_second, 0.25);
        EXPECT_EQ(workers_in(root), std::vector<pid_t>{});
        EXPECT_EQ(harness.finish(), 0);
        expect_only({});
    }
}

// The program's own reads of a PDF run in a worker too: the read of the text layer
// that toOffice starts with dies with its job's cancel.
TEST_F(JobWorkerHarness, ACancelDuringToOfficesReadOfTheTextLeavesNoWorker)
{
    fs::copy_file(kFixtures / "slow-paths.pdf", in / "slow-paths.pdf");
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue("pdf", {in / "slow-paths.pdf"}, {{"op", "toOffice"}, {"format", "txt"}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const pid_t root = harness_pid();
    ASSERT_EQ(wait_for_workers(root, 1), 1U);
    cancel_leaves_nothing(harness, ids[0], root);
}

TEST_F(JobWorkerHarness, ThumbnailsNeverWaitBehindAnotherJobsDrawing)
{
    fs::copy_file(kFixtures / "slow-paths.pdf", in / "slow-paths.pdf");
    LiveHarness harness(home.path());
    const auto slow =
        harness.enqueue("pdf", {in / "slow-paths.pdf"}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}}, out);
    ASSERT_EQ(slow.size(), 1U);
    wait_until_busy(harness_pid());
    const auto asked = std::chrono::steady_clock::now();
    const json thumbnails = harness.call("pdf_thumbnails", {{"path", (in / "report.pdf").string()}, {"width", 120}});
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(thumbnails.contains("result")) << thumbnails.dump();
    EXPECT_EQ(thumbnails["result"].size(), 3U);
    // Answered while the drawing goes on, not after it.
    EXPECT_FALSE(is_final_state(harness.call("list_jobs", json::object())["result"][0]["status"]))
        << "the thumbnails took " << std::chrono::duration<double>(took).count() << " s";
    EXPECT_EQ(harness.call("cancel_job", {{"id", slow[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(slow[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
}

// The pages of a toImages job are shared by several workers at once (one for every two
// cores): a cancel kills them all.
TEST_F(JobWorkerHarness, SeveralWorkersDrawOneToImagesJobAndACancelEndsThemAll)
{
    if (usable_processors() < 4) GTEST_SKIP() << "one worker draws all pages on this machine";
    // Four slow pages: every worker has one to draw for a long while.
    const fs::path slow = kFixtures / "slow-paths.pdf";
    testing::checked_tool("qpdf",
                          {"--empty", "--pages", slow.string(), slow.string(), "--", (in / "slow.pdf").string()});
    LiveHarness harness(home.path());
    const auto ids =
        harness.enqueue("pdf", {in / "slow.pdf"}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const pid_t root = harness_pid();
    EXPECT_GE(wait_for_workers(root, 2), 2U);
    cancel_leaves_nothing(harness, ids[0], root);
}

// A cancel that comes once pages are finished keeps them, those of every worker, although
// the job ends cancelled; it leaves no temporary file, and the file another job wrote
// under a page's name as it was.
TEST_F(JobWorkerHarness, ACancelAfterPagesAreWrittenKeepsThem)
{
    std::vector<std::string> args = {"--empty", "--pages"};
    for (int copy = 0; copy < 100; ++copy)
        args.push_back((in / "report.pdf").string());
    args.insert(args.end(), {"--", (in / "big.pdf").string()});
    testing::checked_tool("qpdf", args);
    fs::create_directories(out);
    std::ofstream(out / "big p001.png") << "another job's";
    LiveHarness harness(home.path());
    const auto ids =
        harness.enqueue("pdf", {in / "big.pdf"}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 300}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const auto pages_written = [&] {
        return std::ranges::count_if(names_in(out), [](const std::string& name) {
            return name.starts_with("big p") && name.ends_with(".png") && name != "big p001.png";
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    while (pages_written() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(pages_written(), 2);
    const std::vector<std::string> finished = names_in(out);
    cancel_ends_every_worker(harness, ids[0], harness_pid());
    const std::vector<std::string> left = names_in(out);
    for (const std::string& name : finished) {
        if (!name.starts_with(".")) EXPECT_TRUE(std::ranges::count(left, name) == 1) << name << " is gone";
    }
    for (const std::string& name : left)
        EXPECT_TRUE(name.starts_with("big p") && name.ends_with(".png")) << name << " is left";
    std::ifstream kept(out / "big p001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another job's");
}

// A worker killed by someone else (not its memory limit, which it reports itself) fails
// its job in words that say so.
TEST_F(JobWorkerHarness, AWorkerKilledFromOutsideSaysItsWorkStoppedUnexpectedly)
{
    fs::copy_file(kFixtures / "slow-paths.pdf", in / "slow-paths.pdf");
    LiveHarness harness(home.path());
    const auto ids =
        harness.enqueue("pdf", {in / "slow-paths.pdf"}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const pid_t root = harness_pid();
    ASSERT_GE(wait_for_workers(root, 1), 1U);
    for (const pid_t worker : workers_in(root))
        ::kill(worker, SIGKILL);
    const json failed = harness.final_status(ids[0]);
    EXPECT_EQ(failed["state"], "failed") << failed.dump();
    EXPECT_EQ(failed.value("error", ""), "this PDF could not be processed (its work stopped unexpectedly)");
    EXPECT_EQ(harness.finish(), 0);
}

// One page is drawn by one worker, however many cores the machine has: every worker
// started is counted by a stand-in that then runs the real one.
TEST_F(JobWorkerHarness, OnePageStartsOneWorker)
{
    std::ofstream(in / "one.pdf", std::ios::binary) << testing::text_pdf(1);
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    for (const auto& entry : fs::directory_iterator(programs))
        fs::create_symlink(entry.path(), bin / entry.path().filename());
    const fs::path started = home.path() / "started";
    const fs::path worker = fs::read_symlink("/proc/self/exe").parent_path() / "ruvo-job-worker";
    testing::write_script(bin / "ruvo-job-worker",
                          "echo started >> '" + started.string() + "'\nexec '" + worker.string() + "' \"$@\"");
    use_programs(bin);
    LiveHarness harness(home.path());
    const auto ids =
        harness.enqueue("pdf", {in / "one.pdf"}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 36}}, out);
    ASSERT_EQ(ids.size(), 1U);
    const json done = harness.final_status(ids[0]);
    EXPECT_EQ(done["state"], "done") << done.dump();
    EXPECT_EQ(harness.finish(), 0);
    std::ifstream log(started);
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(all, "started\n");
    expect_only({"one p01.png"});
}

// However the pages are shared, the outputs are listed in page order under the numbers
// of the whole document, and a page that cannot be read fails the job by its number,
// keeping the pages before it and nothing after.
TEST_F(JobWorkerHarness, SharedPagesComeOutInOrderAndADamagedPageIsNamed)
{
    std::ofstream(in / "pages.pdf", std::ios::binary) << testing::make_pdf(testing::letter_pages(9));
    // Page 7 of nine refers to an object the file does not hold.
    std::ofstream(in / "holes.pdf", std::ios::binary)
        << testing::make_pdf(testing::letter_pages(8), {.missing_pages_after = 5});
    const json to_images = {{"op", "toImages"}, {"format", "png"}, {"dpi", 36}};
    LiveHarness harness(home.path());

    const auto whole = harness.enqueue("pdf", {in / "pages.pdf"}, to_images, out);
    ASSERT_EQ(whole.size(), 1U);
    const json done = harness.final_status(whole[0]);
    ASSERT_EQ(done["state"], "done") << done.dump();
    std::vector<std::string> listed;
    for (const auto& output : done["outputs"])
        listed.push_back(fs::path(output.get<std::string>()).filename().string());
    const std::vector<std::string> pages = {"pages p01.png", "pages p02.png", "pages p03.png",
                                            "pages p04.png", "pages p05.png", "pages p06.png",
                                            "pages p07.png", "pages p08.png", "pages p09.png"};
    EXPECT_EQ(listed, pages);

    const auto damaged = harness.enqueue("pdf", {in / "holes.pdf"}, to_images, out);
    ASSERT_EQ(damaged.size(), 1U);
    const json failed = harness.final_status(damaged[0]);
    EXPECT_EQ(failed["state"], "failed") << failed.dump();
    EXPECT_EQ(failed.value("error", ""), "Unsupported or damaged file: could not read page 7 of the PDF");
    EXPECT_EQ(harness.finish(), 0);
    std::vector<std::string> expected = pages;
    for (const char* kept :
         {"holes p01.png", "holes p02.png", "holes p03.png", "holes p04.png", "holes p05.png", "holes p06.png"})
        expected.emplace_back(kept);
    std::ranges::sort(expected);
    expect_only(expected);
}

} // namespace
} // namespace ruvo
