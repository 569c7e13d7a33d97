/*
 * Divides the machine's memory and processors among the jobs that run at once. MachineShares keeps
 * the bytes held and the running jobs under one mutex, and each share it gives out is a shared_ptr
 * whose deleter returns what was taken. A job's memory is settled when it starts, while the
 * processors are divided again whenever a job starts or ends, and JobShare::resize() passes the
 * new number to whoever watches. A memory size of 0 stands for unknown throughout and leads to
 * shares without a limit.
 */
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
    // 12 GiB for 4 gives 3 GiB each. 2 GiB for 4 would give 512 MiB and is raised to 1 GiB, so the
    // shares together can exceed `bytes`.
    return std::max(least, bytes / std::max<std::size_t>(sharers, 1));
}

// An equal part of `processors` for `sharers`, at least 1.
unsigned equal_processors(unsigned processors, std::size_t sharers)
{
    return static_cast<unsigned>(std::max<std::size_t>(1, processors / std::max<std::size_t>(sharers, 1)));
}

// What the holders leave of `budget`, or the equal share where they leave less.
std::uint64_t left_or_equal(std::uint64_t budget, std::uint64_t held, std::uint64_t equal)
{
    // Capping `held` at the budget keeps the unsigned subtraction from wrapping once more is held
    // than the budget has.
    return std::max(budget - std::min(held, budget), equal);
}

std::optional<std::uint64_t> stand_in_memory()
{
    const char* given = std::getenv("RUVO_MACHINE_MEMORY");
    if (given == nullptr) return std::nullopt;
    std::uint64_t bytes = 0;
    const char* end = given + std::strlen(given);
    const auto [stop, error] = std::from_chars(given, end, bytes);
    // The whole text has to be one decimal number in range: "8G" or an empty value is ignored and
    // the real memory is used. "0" is accepted and reads as unknown memory.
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
    // Three quarters, for example 12 of 16 GiB. Dividing first keeps the product from overflowing.
    return machine_memory() / 4 * 3;
}

std::optional<std::uint64_t> memory_share(std::size_t sharers)
{
    const std::uint64_t budget = jobs_memory_budget();
    // Checked before sharing, since equal_share() would turn an unknown budget into a 1 GiB limit.
    if (budget == 0) return std::nullopt;
    return equal_share(budget, sharers);
}

std::uint64_t picture_decode_budget()
{
    // The eighth counts from 8 GiB of memory up: 32 GiB gives 4 GiB. Smaller or unknown memory
    // gives 1 GiB.
    return std::max(std::uint64_t{1} << 30, machine_memory() / 8);
}

std::size_t model_memory_allowance()
{
    const std::uint64_t memory = machine_memory();
    // With unknown memory only the process limits below can lower the allowance.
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

JobShare::JobShare(std::optional<std::uint64_t> bytes_held, unsigned processors, bool beside)
    : bytes(bytes_held), beside_others(beside), processors_(std::max(processors, 1u))
{
}

unsigned JobShare::processors() const
{
    return processors_.load();
}

// The reference points into this object, so the share has to outlive whoever reads through it,
// such as a ThreadShareHere.
const std::atomic<unsigned>& JobShare::live_processors() const
{
    return processors_;
}

// What on_resize answers: dropped, the call is taken off.
struct JobShare::Unwatch {
    Unwatch(const JobShare& watched, std::uint64_t watcher) : share(watched), id(watcher) {}
    ~Unwatch()
    {
        // resize() holds this mutex while it calls the watchers, so once the destructor returns
        // the call is neither running nor will it run again. A callback must therefore not drop
        // its own handle.
        const std::lock_guard lock(share.watchers_mutex_);
        std::erase_if(share.watchers_, [this](const Watcher& watcher) { return watcher.id == id; });
    }
    Unwatch(const Unwatch&) = delete;
    Unwatch& operator=(const Unwatch&) = delete;

    // A plain reference: the handle has to be dropped before the share goes.
    const JobShare& share;
    const std::uint64_t id;
};

std::shared_ptr<void> JobShare::on_resize(std::function<void(unsigned processors)> changed) const
{
    const std::lock_guard lock(watchers_mutex_);
    // An id still finds its watcher after others have been erased and positions have shifted.
    const std::uint64_t id = next_watcher_++;
    watchers_.push_back({id, std::move(changed)});
    return std::make_shared<Unwatch>(*this, id);
}

void JobShare::resize(unsigned processors)
{
    processors = std::max(processors, 1u);
    // The new number is stored before anyone is told, so processors() already answers it inside a
    // callback. An unchanged number calls nobody.
    if (processors_.exchange(processors) == processors) return;
    const std::lock_guard lock(watchers_mutex_);
    // Callbacks run on the resizing thread, and when MachineShares resizes, under its mutex as
    // well. They have to stay short and must not start or release shares.
    for (const Watcher& watcher : watchers_)
        watcher.changed(processors);
}

std::optional<std::uint64_t> JobShare::worker_limit(std::size_t workers) const
{
    if (!bytes) return std::nullopt;
    // The 1 GiB minimum holds per worker too: 6 GiB for 8 workers still gives each 1 GiB.
    return equal_share(*bytes, workers);
}

unsigned JobShare::worker_threads(std::size_t workers) const
{
    return equal_processors(processors(), workers);
}

// The caller holds mutex_. `sharers` may count jobs still to come, but is raised to at least the
// number running.
void MachineShares::resize_running(unsigned processors, std::size_t sharers)
{
    sharers = std::max(sharers, running_.size());
    const unsigned equal = equal_processors(processors, sharers);
    // 16 processors for 3 sharers give 5 each and 1 left over, so the job that started first gets
    // 6. With 4 for 6 each gets 1, and the cap keeps the subtraction at 0.
    auto left_over =
        static_cast<unsigned>(processors - std::min<std::size_t>(processors, std::size_t{equal} * sharers));
    for (JobShare* job : running_) {
        const unsigned extra = left_over > 0 ? 1 : 0;
        left_over -= extra;
        job->resize(equal + extra);
    }
}

std::optional<std::uint64_t> MachineShares::take_memory(const MachineBudget& budget, std::size_t parallel_jobs)
{
    if (budget.memory == 0) return std::nullopt;
    // With a budget of 12 GiB and 3 parallel jobs, a first job gets all 12 GiB and the next one
    // the equal 4. held_bytes_ is then 16 GiB, above the budget, and further jobs get 4 as well.
    const std::uint64_t bytes = left_or_equal(budget.memory, held_bytes_, equal_share(budget.memory, parallel_jobs));
    held_bytes_ += bytes;
    return bytes;
}

std::shared_ptr<const JobShare> MachineShares::start_job(const MachineBudget& budget, std::size_t parallel_jobs,
                                                         std::size_t in_hand)
{
    const std::lock_guard lock(mutex_);
    const std::optional<std::uint64_t> bytes = take_memory(budget, parallel_jobs);
    // The 1 is a placeholder that resize_running() replaces before the share is handed out. The
    // last argument is true when the job got less than the whole budget.
    auto* share = new JobShare(bytes, 1, bytes && *bytes < budget.memory);
    running_.push_back(share);
    // Kept for the deleter, which divides again without a budget at hand.
    processors_ = std::max(budget.processors, 1u);
    // Jobs queued together count from the first on, as many as may run at once.
    resize_running(processors_, std::min(std::max<std::size_t>(parallel_jobs, 1), std::max<std::size_t>(in_hand, 1)));
    // The deleter uses `this`, so the MachineShares has to outlive every share it gives out.
    return std::shared_ptr<const JobShare>(share, [this](const JobShare* held) {
        {
            const std::lock_guard lock(mutex_);
            // Taken out before resizing, so that the ended job neither counts as a sharer nor gets
            // processors.
            std::erase(running_, held);
            held_bytes_ -= held->bytes.value_or(0);
            resize_running(processors_, running_.size());
        }
        delete held;
    });
}

std::shared_ptr<const JobShare> MachineShares::start_reading(const MachineBudget& budget, std::size_t parallel_jobs)
{
    const std::lock_guard lock(mutex_);
    const std::optional<std::uint64_t> bytes = take_memory(budget, parallel_jobs);
    // A reading share is not entered in running_: it gets its processors once, as one more beside
    // the running jobs, and is never resized, nor do the jobs shrink for it. With 16 processors
    // and 3 jobs running it gets 4.
    auto* share =
        new JobShare(bytes, equal_processors(budget.processors, running_.size() + 1), bytes && *bytes < budget.memory);
    return std::shared_ptr<const JobShare>(share, [this](const JobShare* held) {
        {
            const std::lock_guard lock(mutex_);
            held_bytes_ -= held->bytes.value_or(0);
        }
        delete held;
    });
}

std::shared_ptr<const void> MachineShares::hold_memory(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        // This lowers what jobs started later find left; those already running keep their bytes.
        held_bytes_ += bytes;
    }
    // A shared_ptr made from nullptr with a deleter still runs it when the last copy goes. The
    // handle therefore tests as null even while it holds the memory.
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
    // The budget is asked for at each start; what carries over between jobs is the bytes held and
    // the list of running ones.
    return machine_shares().start_job(jobs_budget(), parallel_jobs, in_hand);
}

std::shared_ptr<const JobShare> start_reading_share(std::size_t parallel_jobs)
{
    return machine_shares().start_reading(jobs_budget(), parallel_jobs);
}

} // namespace ruvo
