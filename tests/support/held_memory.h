#pragma once
// How a test sees memory held beside the jobs (an office conversion's limit): through the
// share a job that starts is handed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

#include "runtime/machine_share.h"
#include "support/waits.h"

namespace ruvo::testing
{

// The memory a job that starts now is handed of `budget`, when the queue runs up to
// `parallel_jobs` at once (ended again at once).
inline std::optional<std::uint64_t> job_bytes(MachineShares& machine, const MachineBudget& budget,
                                              std::size_t parallel_jobs)
{
    return machine.start_job(budget, parallel_jobs)->bytes;
}

// The same, once it is less than the whole budget: once something beside the jobs holds
// part of it. The whole budget when nothing does within kEventLimit.
inline std::optional<std::uint64_t> job_bytes_once_held(MachineShares& machine, const MachineBudget& budget,
                                                        std::size_t parallel_jobs)
{
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    for (;;) {
        const std::optional<std::uint64_t> bytes = job_bytes(machine, budget, parallel_jobs);
        if (bytes != budget.memory || std::chrono::steady_clock::now() >= deadline) return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace ruvo::testing
