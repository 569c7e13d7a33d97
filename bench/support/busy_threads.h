#pragma once
// Counts, every few milliseconds while it lives, the threads of this process and of all
// its descendants (workers, the programs they run) that are running or waiting for a
// processor (state R), leaving out its own thread, and sums them up as the mean, the 95th
// percentile and the peak of the samples, and how often they were at least the usable
// processors, all of them or those taken before a given time.
// A process or thread that ends between two reads is skipped.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <sys/syscall.h>

namespace ruvo::bench
{

// The processors this process may run on.
inline int usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

struct BusyThreadsSummary {
    double mean = 0;
    int p95 = 0;
    int peak = 0;
    // The part of the samples with at least as many busy threads as usable processors.
    double full = 0;
    std::size_t samples = 0;
};

class BusyThreadsSampler
{
  public:
    explicit BusyThreadsSampler(std::chrono::milliseconds every = std::chrono::milliseconds(10))
        : sampler_([this, every](std::stop_token stop) {
              const auto self = static_cast<pid_t>(syscall(SYS_gettid));
              while (!stop.stop_requested()) {
                  const int busy = busy_threads(getpid(), self);
                  samples_.push_back({Clock::now(), busy});
                  std::this_thread::sleep_for(every);
              }
          })
    {
    }

    using Clock = std::chrono::steady_clock;

    // Stops sampling; the summaries then tell what was seen.
    void stop()
    {
        sampler_.request_stop();
        sampler_.join();
    }

    // The samples taken before `until`, or all of them.
    BusyThreadsSummary summary(Clock::time_point until = Clock::time_point::max()) const
    {
        std::vector<int> sorted;
        for (const Sample& sample : samples_)
            if (sample.taken < until) sorted.push_back(sample.busy);
        BusyThreadsSummary summary;
        summary.samples = sorted.size();
        if (sorted.empty()) return summary;
        std::ranges::sort(sorted);
        summary.mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
        summary.p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
        summary.peak = sorted.back();
        const int processors = usable_processors();
        const auto full = std::ranges::count_if(sorted, [processors](int busy) { return busy >= processors; });
        summary.full = static_cast<double>(full) / static_cast<double>(sorted.size());
        return summary;
    }

  private:
    // The threads in state R of `pid` and its descendants, `self` left out.
    static int busy_threads(pid_t pid, pid_t self)
    {
        namespace fs = std::filesystem;
        int busy = 0;
        std::vector<pid_t> processes{pid};
        while (!processes.empty()) {
            const pid_t process = processes.back();
            processes.pop_back();
            std::error_code error;
            const fs::path tasks = "/proc/" + std::to_string(process) + "/task";
            for (fs::directory_iterator task(tasks, error), end; !error && task != end; task.increment(error)) {
                const pid_t tid = std::stoi(task->path().filename().string());
                if (tid != self && running(task->path() / "stat")) ++busy;
                std::ifstream children(task->path() / "children");
                for (pid_t child; children >> child;)
                    processes.push_back(child);
            }
        }
        return busy;
    }

    // The state after the command name, which may itself hold spaces and brackets.
    static bool running(const std::filesystem::path& stat)
    {
        std::ifstream in(stat);
        std::string line;
        if (!std::getline(in, line)) return false;
        const auto name_end = line.rfind(')');
        return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'R';
    }

    struct Sample {
        Clock::time_point taken;
        int busy;
    };
    std::vector<Sample> samples_;
    std::jthread sampler_;
};

} // namespace ruvo::bench
