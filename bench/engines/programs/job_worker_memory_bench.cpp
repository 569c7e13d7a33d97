// Four 14000 × 14000 16-bit RGBA PNGs (1.57 GB each once decoded) to WebP as four picture
// jobs at once through the worker engine the queue binds, each worker limited to a
// quarter of the machine's memory: the peak memory of this process and its workers
// together (the sum of their resident sizes, read every 20 ms), and how each job ended.
// Run with RUVO_BIN_DIR set to the program folder, from the build folder.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "core/error.h"
#include "engines/pdf/run_program.h"
#include "fs/outputs.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kJobs = 4;

std::vector<pid_t> tree_of(pid_t root)
{
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        std::error_code error;
        // A child belongs to the thread that started it.
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(tree[i]) + "/task", error)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child; children >> child;)
                tree.push_back(child);
        }
    }
    return tree;
}

// The resident memory of the process and everything it started, in bytes.
std::uint64_t tree_rss()
{
    std::uint64_t pages = 0;
    for (const pid_t pid : tree_of(::getpid())) {
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        std::uint64_t size = 0, resident = 0;
        if (statm >> size >> resident) pages += resident;
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

int main()
{
    const ruvo::WorkDir work;
    const fs::path raw = work.path() / "raw.v";
    const fs::path first = work.path() / "huge-0.png";
    const fs::path wide = work.path() / "wide.v";
    ruvo::bench::run_program("/usr/bin/vips", {"black", raw.string(), "14000", "14000", "--bands", "4"});
    ruvo::bench::run_program("/usr/bin/vips", {"cast", raw.string(), wide.string(), "ushort"});
    fs::remove(raw);
    ruvo::bench::run_program("/usr/bin/vips",
                             {"copy", wide.string(), first.string() + "[compression=1]", "--interpretation", "rgb16"});
    fs::remove(wide);
    std::vector<fs::path> inputs{first};
    for (int i = 1; i < kJobs; ++i) {
        inputs.push_back(work.path() / ("huge-" + std::to_string(i) + ".png"));
        fs::copy_file(first, inputs.back());
    }
    const fs::path out = work.path() / "out";
    fs::create_directories(out);

    const ruvo::JobEngine engine = ruvo::worker_engine(ruvo::JobKind::Image, [] { return std::size_t{kJobs}; });
    std::atomic<bool> running = true;
    std::uint64_t peak = 0;
    std::thread watch([&] {
        while (running) {
            peak = std::max(peak, tree_rss());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> ends(kJobs);
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.emplace_back([&, i] {
            ruvo::JobContext context;
            context.job.id = "job-" + std::to_string(i);
            context.job.tool = ruvo::JobKind::Image;
            context.job.inputs = {inputs[i].string()};
            context.job.output_dir = out.string();
            context.job.options = {{"format", "webp"}};
            context.progress = [](double) {};
            try {
                engine.run(context);
                ends[i] = "done";
            } catch (const ruvo::EngineError& error) {
                ends[i] = std::string("failed: ") + error.what();
            }
        });
    }
    for (std::thread& job : jobs)
        job.join();
    running = false;
    watch.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (int i = 0; i < kJobs; ++i)
        std::cout << "job " << i << ": " << ends[i] << "\n";
    std::cout << "time: " << seconds
              << " s\npeak memory of the process and its workers: " << static_cast<double>(peak) / 1e9
              << " GB (target < 4 GB)\n";
}
