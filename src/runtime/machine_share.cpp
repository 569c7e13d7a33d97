#include "runtime/machine_share.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace ruvo
{

namespace
{

// An equal part of `bytes` for `sharers`, never below 1 GiB.
std::uint64_t equal_share(std::uint64_t bytes, std::size_t sharers)
{
    constexpr std::uint64_t least = std::uint64_t{1} << 30;
    return std::max(least, bytes / std::max<std::size_t>(sharers, 1));
}

std::optional<std::uint64_t> stand_in_memory()
{
    const char* given = std::getenv("RUVO_MACHINE_MEMORY");
    if (given == nullptr) return std::nullopt;
    std::uint64_t bytes = 0;
    const char* end = given + std::strlen(given);
    const auto [stop, error] = std::from_chars(given, end, bytes);
    if (error != std::errc() || stop != end) return std::nullopt;
    return bytes;
}

} // namespace

std::uint64_t machine_memory()
{
    if (const std::optional<std::uint64_t> stand_in = stand_in_memory()) return *stand_in;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::uint64_t jobs_memory_budget()
{
    return machine_memory() / 4 * 3;
}

std::optional<std::uint64_t> memory_share(std::size_t sharers)
{
    const std::uint64_t budget = jobs_memory_budget();
    if (budget == 0) return std::nullopt;
    return equal_share(budget, sharers);
}

std::optional<std::uint64_t> JobMemory::worker_limit(std::size_t workers) const
{
    if (!bytes) return std::nullopt;
    return equal_share(*bytes, workers);
}

std::shared_ptr<const JobMemory> JobMemoryShares::start_job(std::uint64_t budget, std::size_t parallel_jobs)
{
    if (budget == 0) return std::make_shared<const JobMemory>();
    const std::lock_guard lock(mutex_);
    const std::uint64_t left = budget - std::min(held_, budget);
    const std::uint64_t bytes = std::max(left, equal_share(budget, parallel_jobs));
    held_ += bytes;
    const JobMemory* memory = new JobMemory{bytes, bytes < budget};
    return std::shared_ptr<const JobMemory>(memory, [this](const JobMemory* held) {
        {
            const std::lock_guard lock(mutex_);
            held_ -= *held->bytes;
        }
        delete held;
    });
}

std::shared_ptr<const JobMemory> start_job_memory(std::size_t parallel_jobs)
{
    // Never destroyed: jobs on other threads may still hold shares while the program ends.
    static JobMemoryShares* const running = new JobMemoryShares;
    return running->start_job(jobs_memory_budget(), parallel_jobs);
}

} // namespace ruvo
