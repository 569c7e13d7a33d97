#pragma once
// PDF jobs run side by side through a job engine, as the queue runs the jobs of files
// added at once: the benchmarks that watch jobs share the machine.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/output_folder.h"
#include "jobs/engine.h"

namespace ruvo::bench
{

// Empties the folders of `jobs` jobs in `out`, as run_pdf_jobs_at_once names them.
inline void clear_job_folders(const std::filesystem::path& out, std::size_t jobs)
{
    for (std::size_t index = 0; index < jobs; ++index)
        clear_folder(out / std::to_string(index));
}

// When the first and the last of jobs run at once ended, in seconds from their start.
struct JobsEnded {
    std::chrono::steady_clock::time_point first;
    double first_s = 0;
    double last_s = 0;
};

// Runs `jobs` jobs of `options` on `input`, each on a thread of its own, the job `i`
// writing into `out`/`i`.
inline JobsEnded run_pdf_jobs_at_once(const JobEngine& engine, std::size_t jobs, const std::filesystem::path& input,
                                      const nlohmann::json& options, const std::filesystem::path& out)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<Clock::time_point> ends(jobs);
    std::vector<std::jthread> running;
    for (std::size_t index = 0; index < jobs; ++index)
        running.emplace_back([&, index] {
            JobContext context;
            context.job.id = "bench-" + std::to_string(index);
            context.job.tool = JobKind::Pdf;
            context.job.inputs = {input.string()};
            context.job.output_dir = (out / std::to_string(index)).string();
            context.job.options = options;
            engine.run(context);
            ends[index] = Clock::now();
        });
    running.clear();
    const auto [first, last] = std::ranges::minmax(ends);
    const auto seconds = [start](Clock::time_point end) { return std::chrono::duration<double>(end - start).count(); };
    return {first, seconds(first), seconds(last)};
}

} // namespace ruvo::bench
