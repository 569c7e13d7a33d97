// Whole-process start-up of the program: from launch to the page's first painted frame,
// and the resident memory of the program with its web processes once the main window
// shows the page. Beside it, Chromium (what a user would otherwise open a page in),
// headless, from launch to a written screenshot of the same page.
//
// Needs a display: run under `xvfb-run -a` (make bench does).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Resident memory in KiB of the process and all its descendants.
long tree_rss_kib(pid_t root)
{
    // Parent links and sizes are gathered in full before any sum, because /proc may list a child
    // ahead of its parent and a chain can be walked only once all its links are known.
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, long> rss;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Names that are not purely digits, such as "self" or "meminfo", are no processes and
        // would make stoi throw.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        // Both values stay 0 when the process ended before its status was read, so it adds nothing
        // and its chain stops at once.
        pid_t pid = std::stoi(name), ppid = 0;
        long kib = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) ppid = std::stoi(line.substr(5));
            if (line.rfind("VmRSS:", 0) == 0) kib = std::stol(line.substr(6));
        }
        parent[pid] = ppid;
        rss[pid] = kib;
    }
    long total = 0;
    for (const auto& [pid, kib] : rss) {
        // Climbs from each process towards init. With root 100, child 120 and grandchild 130, the
        // walk 130, 120, 100 meets the root and adds the size of 130. The count() check turns an
        // unknown parent into 0, which ends the loop, and keeps operator[] from inserting an
        // entry.
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == root) {
                total += kib;
                break;
            }
        }
    }
    return total;
}

// Sums over one process tree at one moment. The pandoc part is already contained in pss_kib, so
// the two must not be added together.
struct TreeMemory {
    long pss_kib = 0;
    long rss_kib = 0;
    long pandoc_pss_kib = 0; // the part of the pandoc service's processes
    int processes = 0;
};

// A number of KiB after the label in a /proc file ("Pss:  1234 kB"), 0 when missing.
long kib_after(const fs::path& file, const std::string& label)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // The label has to include its colon: "Pss:" then does not match longer names such as
        // "Pss_Anon:". stol skips the blanks and stops before "kB", so "Pss:  1234 kB" gives 1234.
        if (line.rfind(label, 0) == 0) return std::stol(line.substr(label.size()));
    }
    return 0;
}

// Proportional and resident memory of the process and all its descendants: the PSS sum
// counts the pages the processes share (WebKit's, Node's) once.
TreeMemory tree_memory(pid_t root)
{
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) parent[std::stoi(name)] = std::stoi(line.substr(5));
        }
    }
    TreeMemory memory;
    for (const auto& [pid, ppid] : parent) {
        bool below_root = false;
        bool pandoc = false;
        // The root itself is still examined before below_root ends the walk, so its command line
        // counts for the pandoc test as well.
        for (pid_t p = pid; p > 1 && !below_root; p = parent.count(p) ? parent[p] : 0) {
            below_root = p == root;
            // Reads the command line of the ancestor p, not of pid, so that a helper started by a
            // pandoc-service process is counted with it. The arguments are separated by NUL bytes,
            // which is why the whole file goes into a string by its length.
            std::ifstream cmdline(fs::path("/proc") / std::to_string(p) / "cmdline");
            const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            pandoc = pandoc || args.find("pandoc-service") != std::string::npos;
        }
        // A pandoc match on a chain that never reaches the root is dropped here.
        if (!below_root) continue;
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        const long pss = kib_after(proc / "smaps_rollup", "Pss:");
        memory.pss_kib += pss;
        memory.rss_kib += kib_after(proc / "status", "VmRSS:");
        if (pandoc) memory.pandoc_pss_kib += pss;
        ++memory.processes;
    }
    return memory;
}

// The caller owns both: it has to reap pid with waitpid and close stderr_fd.
struct Started {
    pid_t pid = 0;
    int stderr_fd = -1;
};

// Starts args[0] with its stderr on a pipe and returns the reading end. posix_spawn does not
// search PATH, so args must not be empty and args[0] must be a path. Failure to create the pipe or
// to spawn aborts the whole benchmark.
Started spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    // These hold bare pointers into env_text and args_copy, so neither vector may grow from here
    // until the spawn. The copy of args exists because argv needs writable char pointers.
    std::vector<char*> env, argv;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (auto& a : args_copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Started started;
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its writing end, or read() would never report the end of the stream
    // after the child dies and wait_for_line would hang.
    close(pipe_fds[1]);
    started.stderr_fd = pipe_fds[0];
    return started;
}

// Blocks until the text turns up in the stream. Returns false when each writing end is closed or
// read fails; what arrived along with the text is thrown away.
bool wait_for_line(int fd, const std::string& needle)
{
    // Everything read is kept, since the text may be split over two reads, "ruvo: fir" and then
    // "st paint".
    std::string seen;
    char buffer[4096];
    for (;;) {
        auto got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find(needle) != std::string::npos) return true;
    }
}

std::vector<std::string> private_home(const fs::path& home)
{
    return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_CACHE_HOME=" + (home / "cache").string()};
}

void BM_ProgramStartToFirstPaint(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run");
    auto home = fs::temp_directory_path() / ("ruvo-bench-" + std::to_string(getpid()));
    long rss = 0;
    for (auto _ : state) {
        fs::remove_all(home);
        auto env = private_home(home);
        env.push_back("RUVO_STARTUP_TRACE=1");
        // The clock starts after the clean-up and the building of the environment, so neither is
        // part of the measured time.
        auto start = std::chrono::steady_clock::now();
        auto program = spawn({RUVO_EXECUTABLE}, env);
        bool painted = wait_for_line(program.stderr_fd, "ruvo: first paint");
        // Taken before the walk through /proc below, whose cost would otherwise be added to the
        // start-up.
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        // The steps below still run after this, so the child is reaped and its pipe closed in this
        // case too.
        if (!painted) state.SkipWithError("the program ended before it painted");
        // Needs the program alive, hence before the kill. Each iteration overwrites the value, so
        // the counter shows the last run.
        rss = tree_rss_kib(program.pid);
        kill(program.pid, SIGTERM);
        waitpid(program.pid, nullptr, 0);
        close(program.stderr_fd);
    }
    fs::remove_all(home);
    state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
// Manual time makes the report use SetIterationTime, leaving out the deletion, the memory walk and
// the shutdown inside the loop.
BENCHMARK(BM_ProgramStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's memory once it has settled after its start, as a user who opened it and
// has not yet converted anything finds it. RUVO_BENCH_PROGRAM names another build of the
// program to measure (an older one, for a before and after); RUVO_BENCH_SETTLE_S the
// seconds waited after the first paint (30).
void BM_ProgramMemoryAfterStart(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run");
    const char* other = std::getenv("RUVO_BENCH_PROGRAM");
    const std::string program = other != nullptr ? other : RUVO_EXECUTABLE;
    const char* settle_text = std::getenv("RUVO_BENCH_SETTLE_S");
    // atoi gives 0 for text that is not a number, which means measuring right after the first
    // paint.
    const int settle = settle_text != nullptr ? std::atoi(settle_text) : 30;
    auto home = fs::temp_directory_path() / ("ruvo-bench-memory-" + std::to_string(getpid()));
    TreeMemory memory;
    for (auto _ : state) {
        fs::remove_all(home);
        auto env = private_home(home);
        env.push_back("RUVO_STARTUP_TRACE=1");
        auto started = spawn({program}, env);
        if (!wait_for_line(started.stderr_fd, "ruvo: first paint")) state.SkipWithError("no first paint");
        std::this_thread::sleep_for(std::chrono::seconds(settle));
        memory = tree_memory(started.pid);
        // Reports the configured wait, not a measurement; the results of this benchmark are the
        // counters, taken from the last iteration.
        state.SetIterationTime(settle);
        kill(started.pid, SIGTERM);
        waitpid(started.pid, nullptr, 0);
        close(started.stderr_fd);
    }
    fs::remove_all(home);
    state.counters["pss_MiB"] = static_cast<double>(memory.pss_kib) / 1024.0;
    state.counters["rss_MiB"] = static_cast<double>(memory.rss_kib) / 1024.0;
    state.counters["pandoc_pss_MiB"] = static_cast<double>(memory.pandoc_pss_kib) / 1024.0;
    state.counters["processes"] = memory.processes;
}
BENCHMARK(BM_ProgramMemoryAfterStart)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

void BM_ChromiumHeadlessScreenshot(benchmark::State& state)
{
    if (!fs::exists("/usr/bin/chromium")) return state.SkipWithError("chromium is not installed");
    auto home = fs::temp_directory_path() / ("ruvo-bench-chromium-" + std::to_string(getpid()));
    // Declared outside the loop, so it is the highest value over all iterations.
    long peak = 0;
    for (auto _ : state) {
        fs::remove_all(home);
        // The folder must exist before the launch, as the screenshot is written straight into it.
        fs::create_directories(home);
        auto shot = home / "shot.png";
        auto start = std::chrono::steady_clock::now();
        auto browser = spawn({"/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                              "--window-size=1100,720", "--user-data-dir=" + (home / "profile").string(),
                              "--screenshot=" + shot.string(), "file://" RUVO_PAGE_DIR "/index.html"},
                             private_home(home));
        int status = 0;
        // WNOHANG returns 0 while the browser runs, which leaves room to sample its memory; the
        // call that ends the loop also reaps it. The exit is noticed up to one sleep and one /proc
        // walk late, so the time can be some 20 ms too long, and a peak between two samples is
        // missed.
        while (waitpid(browser.pid, &status, WNOHANG) == 0) {
            peak = std::max(peak, tree_rss_kib(browser.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        close(browser.stderr_fd);
    }
    fs::remove_all(home);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ChromiumHeadlessScreenshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
