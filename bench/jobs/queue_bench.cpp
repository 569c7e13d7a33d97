// The job queue's own cost: 10,000 jobs whose runner does nothing, queued in one
// request and run to their end, against the same 10,000 functions handed straight to
// a thread pool (the least any queue must pay); and list_jobs with 500 entries, as
// the interface calls it while jobs run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "jobs/queue.h"
#include "runtime/worker_pool.h"

namespace
{

namespace fs = std::filesystem;
constexpr int job_count = 10000;

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("ruvo-queue-bench-" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
        std::ofstream(path / "input.txt") << "x";
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

std::shared_ptr<ruvo::JobQueue> no_op_queue(std::size_t limit)
{
    auto queue = ruvo::JobQueue::create(nullptr);
    queue->set_engine(ruvo::JobKind::Docs, {[](const nlohmann::json&) { return ruvo::JobPlan{}; },
                                            [](ruvo::JobContext&) { return ruvo::JobOutputs{}; }});
    queue->set_parallel_limit(limit);
    return queue;
}

void queue_run_no_op_jobs(benchmark::State& state)
{
    const Folder folder;
    const std::vector<std::string> inputs(job_count, (folder.path / "input.txt").string());
    for (auto _ : state) {
        auto queue = no_op_queue(static_cast<std::size_t>(state.range(0)));
        queue->enqueue_jobs(ruvo::JobKind::Docs, inputs, nlohmann::json::object(), folder.path.string(), {});
        queue->wait_until_idle();
    }
    state.counters["jobs_per_second"] =
        benchmark::Counter(static_cast<double>(job_count), benchmark::Counter::kIsIterationInvariantRate);
}

void bare_pool_run_no_op_functions(benchmark::State& state)
{
    for (auto _ : state) {
        ruvo::WorkerPool pool(0, static_cast<std::size_t>(state.range(0)));
        std::mutex mutex;
        std::condition_variable all_done;
        int left = job_count;
        for (int i = 0; i < job_count; ++i) {
            pool.spawn([&] {
                std::lock_guard lock(mutex);
                if (--left == 0) all_done.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        all_done.wait(lock, [&] { return left == 0; });
    }
    state.counters["jobs_per_second"] =
        benchmark::Counter(static_cast<double>(job_count), benchmark::Counter::kIsIterationInvariantRate);
}

void list_jobs_with_500_entries(benchmark::State& state)
{
    const Folder folder;
    auto queue = no_op_queue(4);
    const std::vector<std::string> inputs(500, (folder.path / "input.txt").string());
    queue->enqueue_jobs(ruvo::JobKind::Docs, inputs, nlohmann::json{{"format", "pdf"}}, folder.path.string(), {});
    queue->wait_until_idle();
    for (auto _ : state) {
        // What the command answers: the copy under the lock, then the JSON text.
        benchmark::DoNotOptimize(queue->list_jobs_json().dump());
    }
}

BENCHMARK(queue_run_no_op_jobs)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_pool_run_no_op_functions)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(list_jobs_with_500_entries)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
