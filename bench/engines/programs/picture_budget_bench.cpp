// Picture jobs whose work is far larger than their input's header declares, four at once
// through the worker engine the queue binds: a GIF whose 14000² frame lies beyond its
// 16² screen, a 14000² 16-bit logo as the watermark of a 100² picture, and a 1² picture
// stretched to 20000 × 10000. For each, the peak resident size of this process alone
// (the program's side, read every 100 ms; the workers are not counted) and how each
// job ended: done, or failed with the memory message.
// Run with RUVO_BIN_DIR set to the folder of ruvo-job-worker:
//   picture_budget_bench [FIXTURES]   (FIXTURES: the folder tests/fixtures/picture,
//   which is the default from the repository's folder)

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
#include "fs/outputs.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kJobs = 4;

std::uint64_t own_rss()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

struct Case {
    const char* what;
    fs::path input;
    nlohmann::json options;
};

void run_case(const Case& c, const fs::path& work)
{
    const fs::path out = work / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const ruvo::JobEngine engine = ruvo::worker_engine(ruvo::JobKind::Image, [] { return std::size_t{kJobs}; });
    std::atomic<bool> running = true;
    std::uint64_t peak = own_rss();
    std::thread watch([&] {
        while (running) {
            peak = std::max(peak, own_rss());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
            context.job.inputs = {c.input.string()};
            context.job.output_dir = out.string();
            context.job.options = c.options;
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
    std::cout << "| " << c.what << " | " << static_cast<double>(peak) / (1 << 20) << " MiB | " << seconds << " s |";
    for (const std::string& end : ends)
        std::cout << " " << end << ";";
    std::cout << " |\n" << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: picture_budget_bench [FIXTURES]\n";
        return 2;
    }
    // `make bench` runs it from the repository's folder.
    const fs::path fixtures = fs::absolute(argc == 2 ? argv[1] : "tests/fixtures/picture");
    const ruvo::WorkDir work;
    const Case cases[] = {
        {"GIF, 14000² frame on a 16² screen, to PNG", fixtures / "gif-screen16-frame14000.gif", {{"format", "png"}}},
        {"100² PNG with a 14000² 16-bit logo, to PNG",
         fixtures / "png-100.png",
         {{"format", "png"},
          {"watermark", {{"kind", "image"}, {"path", (fixtures / "watermark-logo-14000-rgba16.png").string()}}}}},
        {"1² 16-bit PNG stretched to 20000 × 10000, to PNG",
         fixtures / "png-1x1-16.png",
         {{"format", "png"}, {"resize", {{"mode", "exact"}, {"width", 20000}, {"height", 10000}, {"fit", "stretch"}}}}},
    };
    std::cout << "four jobs at once per case; the program's own peak resident size, read every 100 ms "
                 "(target < 300 MiB)\n\n| case | peak | time | ends |\n|---|---|---|---|\n";
    for (const Case& c : cases)
        run_case(c, work.path());
    return 0;
}
