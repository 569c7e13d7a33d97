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
#include "engines/docs/doc_test_tools.h"
#include "shell/shell_support.h"
#include "shell/x11_window.h"

#include "support/waits.h"

extern char** environ;

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-ins run in the converters' sandbox, which hides their process ids from them:
// they and their helpers are found by their command lines.
constexpr std::string_view helper_marker = "60.1357";

// A conversion program caught half-way: it writes what it has so far (to the file
// after -o, or into the folder after --outdir), starts a helper that stays in its
// process group as soffice.bin does under soffice, and waits.
std::string stand_in_body()
{
    return "out=; outdir=\n"
           "while [ $# -gt 0 ]; do\n"
           "  case \"$1\" in -o) out=$2 ;; --outdir) outdir=$2 ;; esac\n"
           "  shift\n"
           "done\n"
           "[ -n \"$out\" ] && echo partial > \"$out\"\n"
           "[ -n \"$outdir\" ] && mkdir -p \"$outdir\" && head -c 1048576 /dev/zero > \"$outdir/partial.pdf\"\n"
           "sleep " +
           std::string(helper_marker) +
           " &\n"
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
    helper = subprocess.Popen(["sleep", ")" +
                                std::string(helper_marker) + R"("])
if helper:
    helper.kill()
)";
    return "exec python3 -c '" + program + "' '" + pids.string() + "'\n";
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
// Work folders, outputs and pandoc's staged runs (beside the LibreOffice profile).
std::vector<std::string> left_behind(const fs::path& temp, const fs::path& out, const fs::path& stage)
{
    std::vector<std::string> found;
    std::error_code none;
    for (fs::directory_iterator it(stage, none), end; !none && it != end; it.increment(none))
        found.push_back(it->path().string());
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
    const fs::path stage = home / "data" / "ruvotools" / "pandoc-runs";
    for (const fs::path& folder : {pids, temp, out})
        fs::create_directories(folder);
    const fs::path stand_in =
        write_script(home / "programs" / test.program,
                     test.program == "pandoc-service" ? service_stand_in_body(pids) : stand_in_body());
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
    // The converter (found by its own path, or the service by its argument) and its helper.
    const std::string converter_text = test.program == "pandoc-service" ? pids.string() : stand_in.string();
    std::vector<pid_t> converter, helper;
    ASSERT_TRUE(spin_until(
        [&] {
            converter = processes_with(converter_text);
            helper = processes_with(std::string(helper_marker));
            return !converter.empty() && !helper.empty();
        },
        testing::kJobLimit))
        << test.program << " never ran";
    program.left_groups.insert(program.left_groups.end(), converter.begin(), converter.end());
    // What the running jobs hold at this point, which must go with them.
    ASSERT_FALSE(left_behind(temp, out, stage).empty());

    if (test.signal == 0) {
        ASSERT_TRUE(spin_until([] { return find_window(kProductName).has_value(); }, testing::kEventLimit))
            << "no main window";
        ASSERT_TRUE(close_window(kProductName));
    } else {
        ASSERT_EQ(kill(program.pid(), test.signal), 0);
    }

    const auto code = program.wait_exit(5s);
    ASSERT_TRUE(code) << "the program was still running 5 s after it was told to quit";
    EXPECT_EQ(*code, 0);
    for (const pid_t pid : converter)
        EXPECT_TRUE(process_ends_soon(pid)) << test.program << " outlived the program";
    for (const pid_t pid : helper)
        EXPECT_TRUE(process_ends_soon(pid)) << "the helper of " << test.program << " outlived the program";
    EXPECT_EQ(left_behind(temp, out, stage), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitWhileConverting,
                         ::testing::Values(
                             // The second document waits for the first one's LibreOffice turn, in its own work folder.
                             QuitCase{"OfficeJobsWhenTheWindowCloses", "soffice", {"a.txt", "b.txt"}, "pdf", 0},
                             QuitCase{"OfficeJobsOnSigterm", "soffice", {"a.txt", "b.txt"}, "pdf", SIGTERM},
                             // pandoc writes its output into its staging folder, in the program's one pandoc service.
                             QuitCase{"TextJobOnSigint", "pandoc-service", {"notes.md"}, "html", SIGINT},
                             QuitCase{"TextJobOnSighup", "pandoc-service", {"notes.md"}, "html", SIGHUP},
                             QuitCase{"TextJobWhenTheWindowCloses", "pandoc-service", {"notes.md"}, "html", 0}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ruvo::testing
