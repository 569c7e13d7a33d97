// LibreOffice jobs through ruvo-harness while the program runs on: what a job copied and
// made goes with the job, whatever its end, and the warm office the jobs leave behind
// keeps running with no child of the program left unreaped.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/libreoffice.h"
#include "platform/fake_home.h"
#include "support/live_harness.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LiveHarness;
using testing::ScopedEnv;

std::string proc_file(pid_t pid, const std::string& name)
{
    return testing::read_proc_file("/proc/" + std::to_string(pid) + "/" + name);
}

// The process's state letter ('Z' for a zombie), 0 once it is gone.
char state_of(pid_t pid)
{
    const std::string stat = proc_file(pid, "stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

pid_t parent_of(pid_t pid)
{
    const std::string stat = proc_file(pid, "stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// The direct children of the process, over all its threads.
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end; !error && it != end;
         it.increment(error)) {
        std::istringstream list(testing::read_proc_file(it->path() / "children"));
        for (pid_t child = 0; list >> child;)
            found.push_back(child);
    }
    return found;
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string markdown(int paragraphs)
{
    std::string text = "# Quarterly Report\n\nThe *harbour* numbers look fine.\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " says the same thing once more, with **feeling**.\n\n";
    return text;
}

TEST(OfficeHarness, EndedJobsLeaveNothingOfThemAndTheWarmOfficeRunsOnReaped)
{
    const auto programs = testing::test_programs();
    if (!programs) GTEST_SKIP() << "the program folder is not laid out (run make setup)";
    if (!find_soffice(std::nullopt)) GTEST_SKIP() << "LibreOffice is not installed";
    testing::FakeHome home;
    const ScopedEnv bin_dir("RUVO_BIN_DIR", programs->string());
    const fs::path tmp = home.path() / "tmp";
    fs::create_directories(tmp);
    const ScopedEnv tmp_env("TMPDIR", tmp.string());
    const fs::path in = home.path() / "in";
    const fs::path out = home.path() / "out";
    const fs::path refused = home.dir().write("in/refused.docx", "PK\x03\x04 not really a zip");
    const auto docx = [&](const std::string& name, int paragraphs) {
        const fs::path source = home.dir().write("in/" + name + ".md", markdown(paragraphs));
        testing::program_output("/usr/bin/pandoc", {source.string(), "-o", (in / (name + ".docx")).string()});
        return in / (name + ".docx");
    };
    const fs::path long_docx = docx("long", 4000);
    const fs::path report = docx("report", 20);
    const fs::path again = docx("again", 20);

    LiveHarness harness(home.path());
    const auto convert = [&](const fs::path& input) {
        const auto ids = harness.enqueue("docs", {input}, {{"format", "pdf"}}, out);
        EXPECT_EQ(ids.size(), 1U);
        return ids.empty() ? std::string() : ids.front();
    };
    // Failed: a worker whose conversion failed is dropped.
    EXPECT_EQ(harness.final_status(convert(refused))["state"], "failed");
    // Cancelled while LibreOffice works on it.
    const std::string cancelled = convert(long_docx);
    EXPECT_TRUE(spin_until(
        [&] {
            for (const pid_t pid : testing::processes_with(home.path().string())) {
                if (proc_file(pid, "cmdline").find("ruvo-office-worker") != std::string::npos) return true;
            }
            return false;
        },
        testing::kJobLimit));
    EXPECT_EQ(harness.call("cancel_job", {{"id", cancelled}})["result"], true);
    EXPECT_EQ(harness.final_status(cancelled)["state"], "cancelled");
    // Done: its worker stays warm for the next job.
    EXPECT_EQ(harness.final_status(convert(report))["state"], "done");

    // Nothing of the three jobs stays in the temporary folder: no work folder, no copy
    // of a document, nothing made of one.
    const auto job_files = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("ruvo-work-") || name.starts_with("refused") || name.starts_with("long") ||
                name.starts_with("report"))
                found.push_back(entry.path().string());
        }
        return found;
    };
    spin_until([&] { return job_files().empty(); }, testing::kEventLimit);
    EXPECT_EQ(job_files(), std::vector<std::string>{});

    // The warm worker's sandbox is a child of the harness. The threads that ran the jobs
    // end after ten idle seconds; a sandbox that died with the thread that started it
    // would be a zombie within moments.
    pid_t sandbox = 0;
    for (const pid_t pid : testing::processes_with(home.path().string())) {
        if (proc_file(parent_of(pid), "cmdline").find("ruvo-harness") != std::string::npos) sandbox = pid;
    }
    ASSERT_NE(sandbox, 0) << "no warm worker runs";
    const pid_t program = parent_of(sandbox);
    const auto watched_until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < watched_until) {
        for (const pid_t child : children_of(program))
            ASSERT_NE(state_of(child), 'Z') << "child " << child << " of the harness is left unreaped";
        std::this_thread::sleep_for(50ms);
    }
    const char state = state_of(sandbox);
    EXPECT_TRUE(state != 0 && state != 'Z') << state;

    // The next job is served by the same warm worker.
    EXPECT_EQ(harness.final_status(convert(again))["state"], "done");
    EXPECT_NE(state_of(sandbox), 0);
    EXPECT_NE(testing::pdf_text(out / "again.pdf").find("harbour"), std::string::npos);

    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(testing::names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
