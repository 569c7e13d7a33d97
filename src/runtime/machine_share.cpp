#include "runtime/machine_share.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/processors.h"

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

// An equal part of `processors` for `sharers`, at least 1.
unsigned equal_processors(unsigned processors, std::size_t sharers)
{
    return static_cast<unsigned>(std::max<std::size_t>(1, processors / std::max<std::size_t>(sharers, 1)));
}

// What the holders leave of `budget`, or the equal share where they leave less.
template <typename Amount> Amount left_or_equal(Amount budget, Amount held, Amount equal)
{
    return std::max<Amount>(budget - std::min(held, budget), equal);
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

std::uint64_t picture_decode_budget()
{
    return std::max(std::uint64_t{1} << 30, machine_memory() / 8);
}

std::size_t model_memory_allowance()
{
    const std::uint64_t memory = machine_memory();
    std::size_t allowed = memory > 0 ? static_cast<std::size_t>(memory) : SIZE_MAX;
    for (const int resource : {RLIMIT_DATA, RLIMIT_AS}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            allowed = std::min<std::size_t>(allowed, limit.rlim_cur);
    }
    return allowed;
}

MachineBudget jobs_budget()
{
    return {jobs_memory_budget(), usable_processors()};
}

std::optional<std::uint64_t> JobShare::worker_limit(std::size_t workers) const
{
    if (!bytes) return std::nullopt;
    return equal_share(*bytes, workers);
}

unsigned JobShare::worker_threads(std::size_t workers) const
{
    return equal_processors(processors, workers);
}

std::shared_ptr<const JobShare> MachineShares::start_job(const MachineBudget& budget, std::size_t parallel_jobs,
                                                         std::size_t in_hand)
{
    const unsigned all_processors = std::max(budget.processors, 1u);
    const unsigned equal = equal_processors(all_processors, parallel_jobs);
    const unsigned most = std::max(equal, equal_processors(all_processors, std::min(parallel_jobs, in_hand)));
    const std::lock_guard lock(mutex_);
    auto* share = new JobShare;
    share->processors = std::min(left_or_equal(all_processors, held_processors_, equal), most);
    held_processors_ += share->processors;
    if (budget.memory != 0) {
        share->bytes = left_or_equal(budget.memory, held_bytes_, equal_share(budget.memory, parallel_jobs));
        share->beside_others = *share->bytes < budget.memory;
        held_bytes_ += *share->bytes;
    }
    return std::shared_ptr<const JobShare>(share, [this](const JobShare* held) {
        {
            const std::lock_guard lock(mutex_);
            held_processors_ -= held->processors;
            held_bytes_ -= held->bytes.value_or(0);
        }
        delete held;
    });
}

std::shared_ptr<const void> MachineShares::hold_memory(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_bytes_ += bytes;
    }
    return std::shared_ptr<const void>(nullptr, [this, bytes](const void*) {
        const std::lock_guard lock(mutex_);
        held_bytes_ -= bytes;
    });
}

MachineShares& machine_shares()
{
    // Never destroyed: jobs on other threads may still hold shares while the program ends.
    static MachineShares* const running = new MachineShares;
    return *running;
}

std::shared_ptr<const JobShare> start_job_share(std::size_t parallel_jobs, std::size_t in_hand)
{
    return machine_shares().start_job(jobs_budget(), parallel_jobs, in_hand);
}

} // namespace ruvo
