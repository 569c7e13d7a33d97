// A run killed with SIGKILL in the middle of its conversions: none of its programs
// keeps running, and the next start removes its temporary outputs and work folders
// while those of a copy that is still running stay.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/pdf/pdf_fixtures.h"
#include "support/pdf_harness_test.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::LiveHarness;
using testing::ScopedEnv;

// Each conversion's qpdf: a stand-in that starts writing its output, starts a program
// of its own and then waits for it. One line per run: its id, its parent's, its program's.
constexpr const char* kSlowQpdf = R"(#!/bin/sh
for arg; do last=$arg; done
case " $* " in *" --show-npages "*) echo 3; exit 0 ;; esac
printf 'half a PDF' > "$last"
sleep 600 &
echo "$$ $PPID $!" >> "$RUVO_TEST_PIDS"
wait
)";

struct QpdfRun {
    pid_t qpdf;
    pid_t harness;
    pid_t sleeper;
};

class KilledRun : public testing::PdfHarnessTest
{
  protected:
    void SetUp() override
    {
        testing::PdfHarnessTest::SetUp();
        if (IsSkipped()) return;
        const fs::path stand_ins = home.path() / "programs";
        fs::create_directories(stand_ins);
        for (const auto& entry : fs::directory_iterator(programs))
            if (entry.path().filename() != "qpdf")
                fs::create_symlink(entry.path(), stand_ins / entry.path().filename());
        testing::write_script(stand_ins / "qpdf", kSlowQpdf);
        use_programs(stand_ins);
        input = home.dir().write("in/doc.pdf", testing::text_pdf(3));
    }

    // Starts a split into single pages (its pieces wait in a work folder) and a split by
    // ranges (qpdf writes the output's temporary file) and waits until both qpdf runs write.
    std::vector<std::string> start_jobs(LiveHarness& harness, const fs::path& out_dir, const fs::path& pids)
    {
        EXPECT_EQ(harness.call("set_app_prefs", {{"prefs", {{"parallelJobs", 2}}}})["ok"], true);
        std::vector<std::string> ids =
            harness.enqueue("pdf", {input}, {{"op", "split"}, {"mode", {{"kind", "every"}}}}, out_dir);
        const auto ranges = harness.enqueue(
            "pdf", {input}, {{"op", "split"}, {"mode", {{"kind", "ranges"}, {"ranges", "1-2"}}}}, out_dir);
        ids.insert(ids.end(), ranges.begin(), ranges.end());
        for (int i = 0; i < 600 && runs(pids).size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(runs(pids).size(), 2U);
        return ids;
    }

    static std::vector<QpdfRun> runs(const fs::path& pids)
    {
        std::vector<QpdfRun> found;
        std::ifstream file(pids);
        for (QpdfRun run{}; file >> run.qpdf >> run.harness >> run.sleeper;)
            found.push_back(run);
        return found;
    }

    std::set<std::string> work_folders() const
    {
        std::set<std::string> found;
        for (const std::string& name : testing::names_in(tmp))
            if (name.starts_with("ruvo-work-")) found.insert(name);
        return found;
    }

    static std::vector<std::string> temporaries(const fs::path& folder)
    {
        std::vector<std::string> found;
        for (const std::string& name : testing::names_in(folder))
            if (name.ends_with(".part")) found.push_back(name);
        return found;
    }

    // Polls until the condition holds, for as long as a busy machine may need.
    static bool soon(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + testing::kEventLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }

    fs::path input;
};

TEST_F(KilledRun, LeavesNoProgramRunningAndTheNextStartRemovesWhatItLeft)
{
    const fs::path live_out = home.path() / "out-live";
    const fs::path killed_out = home.path() / "out-killed";
    const fs::path live_pids = home.path() / "live.pids";
    const fs::path killed_pids = home.path() / "killed.pids";

    // A copy that keeps running through the whole test.
    std::optional<ScopedEnv> pids_env;
    pids_env.emplace("RUVO_TEST_PIDS", live_pids.string());
    fs::create_directories(home.path() / "live");
    LiveHarness live(home.path() / "live");
    const std::vector<std::string> live_jobs = start_jobs(live, live_out, live_pids);
    const std::set<std::string> live_folders = work_folders();
    const std::vector<std::string> live_temps = temporaries(live_out);
    ASSERT_EQ(live_folders.size(), 1U);
    ASSERT_EQ(live_temps.size(), 1U);

    // The copy that is killed.
    pids_env.emplace("RUVO_TEST_PIDS", killed_pids.string());
    fs::create_directories(home.path() / "killed");
    {
        LiveHarness killed(home.path() / "killed");
        start_jobs(killed, killed_out, killed_pids);
        ASSERT_EQ(work_folders().size(), 2U);
        ASSERT_EQ(temporaries(killed_out).size(), 1U);
        ASSERT_EQ(::kill(runs(killed_pids).at(0).harness, SIGKILL), 0);
    }
    for (const QpdfRun& run : runs(killed_pids)) {
        EXPECT_TRUE(testing::process_ends_soon(run.qpdf)) << run.qpdf;
        EXPECT_TRUE(testing::process_ends_soon(run.sleeper)) << run.sleeper;
    }
    for (const QpdfRun& run : runs(live_pids))
        EXPECT_FALSE(testing::process_is_gone(run.sleeper));
    // Until a copy starts again, what the killed run left is still there.
    EXPECT_EQ(work_folders().size(), 2U);
    EXPECT_EQ(temporaries(killed_out).size(), 1U);

    fs::create_directories(home.path() / "next");
    LiveHarness next(home.path() / "next");
    EXPECT_TRUE(soon([&] { return work_folders() == live_folders && temporaries(killed_out).empty(); }));
    EXPECT_EQ(work_folders(), live_folders);
    EXPECT_EQ(testing::names_in(killed_out), std::vector<std::string>{});
    EXPECT_EQ(temporaries(live_out), live_temps);
    EXPECT_EQ(next.finish(), 0);

    for (const std::string& id : live_jobs)
        EXPECT_EQ(live.call("cancel_job", {{"id", id}})["result"], true);
    for (const std::string& id : live_jobs)
        EXPECT_EQ(live.final_status(id)["state"], "cancelled");
    EXPECT_EQ(live.finish(), 0);
    EXPECT_EQ(testing::names_in(live_out), std::vector<std::string>{});
    EXPECT_EQ(work_folders(), std::set<std::string>{});
}

} // namespace
} // namespace ruvo
