// Quitting while a conversion runs, seen from outside the process: the program runs
// in a process of its own with jobs whose conversion program (a stand-in that never
// finishes) is running, then its window is closed or the desktop session signals it.
// Within a few seconds the process must have ended and left nothing behind: no
// conversion program, no work folder, no temporary output.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "platform/shell/shell_support.h"
#include "platform/shell/x11_window.h"

extern char** environ;

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A conversion program caught half-way: it writes what it has so far (to the file
// after -o, or into the folder after --outdir), starts a helper that stays in its
// process group as soffice.bin does under soffice, records both ids and waits.
std::string stand_in_body(const fs::path& pids, const std::string& name)
{
    const std::string own = (pids / name).string();
    return "out=; outdir=\n"
           "while [ $# -gt 0 ]; do\n"
           "  case \"$1\" in -o) out=$2 ;; --outdir) outdir=$2 ;; esac\n"
           "  shift\n"
           "done\n"
           "[ -n \"$out\" ] && echo partial > \"$out\"\n"
           "[ -n \"$outdir\" ] && mkdir -p \"$outdir\" && head -c 1048576 /dev/zero > \"$outdir/partial.pdf\"\n"
           "sleep 60 &\n"
           "echo $! > '" +
           own +
           "-helper'\n"
           "echo $$ > '" +
           own +
           "'\n"
           "wait\n";
}

// The pandoc service caught half-way through a run: it takes requests as the real one
// does, writes part of the run's output, starts a helper in its process group and
// answers a cancel request once the helper is gone; it ends when its input closes.
std::string service_stand_in_body(const fs::path& pids)
{
    const std::string program = R"(
import json, os, subprocess, sys
pids = sys.argv[1]
helper = None
for line in sys.stdin:
    request = json.loads(line)
    if "cancel" in request:
        if helper:
            helper.kill()
            helper.wait()
        print(json.dumps({"id": request["cancel"], "code": None, "lines": []}), flush=True)
        continue
    args = request["args"]
    with open(args[args.index("-o") + 1], "w") as out:
        out.write("partial")
    helper = subprocess.Popen(["sleep", "60"])
    with open(os.path.join(pids, "pandoc-service-helper"), "w") as f:
        f.write(str(helper.pid))
    with open(os.path.join(pids, "pandoc-service"), "w") as f:
        f.write(str(os.getpid()))
if helper:
    helper.kill()
)";
    return "exec python3 -c '" + program + "' '" + pids.string() + "'\n";
}

// The id a stand-in recorded, once it has (the program may take a while to start).
std::optional<pid_t> wait_for_pid(const fs::path& file, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(file)) {
            if (auto pid = read_pid_file(file)) return pid;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// Work folders in the temporary folder, and anything in the output folder: a
// temporary output, or a file under a final name (the jobs were stopped, not finished).
std::vector<std::string> left_behind(const fs::path& temp, const fs::path& out)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(temp)) {
        if (entry.path().filename().string().starts_with("ruvo-work-")) found.push_back(entry.path().string());
    }
    for (const auto& entry : fs::directory_iterator(out))
        found.push_back(entry.path().string());
    return found;
}

// The program started from this test binary; killed with its stand-ins' group if a
// check failed and left it running.
class ProgramProcess
{
  public:
    explicit ProgramProcess(const std::string& request)
    {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--program-with-job", request};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    }
    ~ProgramProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (pid_t group : left_groups)
            killpg(group, SIGKILL);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::optional<int> wait_exit(std::chrono::milliseconds limit)
    {
        auto code = testing::wait_exit(pid_, limit);
        if (code) pid_ = 0;
        return code;
    }

    std::vector<pid_t> left_groups;

  private:
    pid_t pid_ = 0;
};

struct QuitCase {
    const char* name;
    // The stand-in's name: soffice (named in the options) or pandoc-service (found in RUVO_BIN_DIR).
    std::string program;
    std::vector<std::string> inputs;
    std::string format;
    // 0: the main window is closed.
    int signal;
};

void PrintTo(const QuitCase& test, std::ostream* out)
{
    *out << test.name;
}

class QuitWhileConverting : public ::testing::TestWithParam<QuitCase>
{
};

TEST_P(QuitWhileConverting, EndsTheProgramsAndLeavesNoFileBehind)
{
    const QuitCase& test = GetParam();
    TestHome home;
    const fs::path pids = home / "pids", temp = home / "tmp", out = home / "out";
    for (const fs::path& folder : {pids, temp, out})
        fs::create_directories(folder);
    const fs::path stand_in = write_script(home / "programs" / test.program, test.program == "pandoc-service"
                                                                                 ? service_stand_in_body(pids)
                                                                                 : stand_in_body(pids, test.program));
    ScopedEnv temp_dir("TMPDIR", temp.string());
    ScopedEnv bin_dir("RUVO_BIN_DIR", stand_in.parent_path().string());

    nlohmann::json options{{"format", test.format}};
    if (test.program == "soffice") options["libreofficePath"] = stand_in.string();
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& name : test.inputs)
        inputs.push_back(home.write("in/" + name, "some text\n").string());
    const nlohmann::json request{
        {"tool", "docs"}, {"inputs", inputs}, {"options", options}, {"outputDir", out.string()}};

    ProgramProcess program(request.dump());
    const auto converter = wait_for_pid(pids / test.program, 60s);
    ASSERT_TRUE(converter) << test.program << " never ran";
    program.left_groups.push_back(*converter);
    const auto helper = read_pid_file(pids / (test.program + "-helper"));
    ASSERT_TRUE(helper);
    // What the running jobs hold at this point, which must go with them.
    ASSERT_FALSE(left_behind(temp, out).empty());

    if (test.signal == 0) {
        ASSERT_TRUE(spin_until([] { return find_window(kProductName).has_value(); }, 30s)) << "no main window";
        ASSERT_TRUE(close_window(kProductName));
    } else {
        ASSERT_EQ(kill(program.pid(), test.signal), 0);
    }

    const auto code = program.wait_exit(5s);
    ASSERT_TRUE(code) << "the program was still running 5 s after it was told to quit";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(process_ends_soon(*converter)) << test.program << " outlived the program";
    EXPECT_TRUE(process_ends_soon(*helper)) << "the helper of " << test.program << " outlived the program";
    EXPECT_EQ(left_behind(temp, out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitWhileConverting,
                         ::testing::Values(
                             // The second document waits for the first one's LibreOffice turn, in its own work folder.
                             QuitCase{"OfficeJobsWhenTheWindowCloses", "soffice", {"a.docx", "b.docx"}, "pdf", 0},
                             QuitCase{"OfficeJobsOnSigterm", "soffice", {"a.docx", "b.docx"}, "pdf", SIGTERM},
                             // pandoc writes the temporary output itself, in the program's one pandoc service.
                             QuitCase{"TextJobOnSigint", "pandoc-service", {"notes.md"}, "html", SIGINT},
                             QuitCase{"TextJobOnSighup", "pandoc-service", {"notes.md"}, "html", SIGHUP},
                             QuitCase{"TextJobWhenTheWindowCloses", "pandoc-service", {"notes.md"}, "html", 0}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ruvo::testing
