#pragma once
// The machine as the running jobs share it: its memory is read here and nowhere else,
// and here each job takes its share of the machine's processors and memory.
//
// The jobs' budget is every processor the program may use and three quarters of the
// memory; a quarter of the memory stays for the program, the system and the user's other
// programs.
//
// The processors follow the jobs running: each time a job starts or ends, every running
// job's share is re-sized to an equal part of them for the jobs running (never below one,
// the first to start taking what is left over), so that a job alone has every processor,
// and the last of four has them all again once the others end. Jobs queued together
// (files added at once) are counted as running from the first on, for as many of them as
// run at once, so that the first does not take every processor just before the others
// start.
//
// The memory is settled once, when a job starts, and held until it ends: a running
// worker's memory limit cannot safely be lowered (what it already holds stays, and its
// next allocation would fail), so no share is re-sized. Of it a job takes what the jobs
// running then leave of the budget, and never less than an equal share of it for the
// number of jobs the queue runs at once: one that starts alone has the whole budget
// whatever that number is; one that starts beside others has what they leave, or its
// equal share where they leave less. Shares are limits, not use: while a job that started
// alone runs, each that starts beside it may add its equal share beyond the budget.
//
// Work beside the jobs under a fixed memory limit of its own (an office conversion, whose
// warm worker may take an equal share for the office's slots) holds that limit of the
// same budget while it runs (hold_memory), as a job holds its share: the jobs that start
// meanwhile have what it leaves, or their equal share.
//
// A reading (a PDF's thumbnails, its form, its page count) is no job of the queue: it
// takes its memory as a job would, and holds it while it runs, but re-sizes no running
// job's processors. It has every processor when no job runs, else an equal part for the
// jobs running and itself, kept while it runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ruvo
{

// The machine's memory in bytes; 0 when the system does not say. RUVO_MACHINE_MEMORY (in
// bytes), when set, stands in for it: how a test gives the program another machine's.
std::uint64_t machine_memory();

// What the jobs running at once share of the memory: three quarters of the machine's; 0
// when the system does not say.
std::uint64_t jobs_memory_budget();

// An equal share of the memory budget for `sharers`, never below 1 GiB; none when the
// system does not tell its memory.
std::optional<std::uint64_t> memory_share(std::size_t sharers);

// What the picture jobs running in the program and in their workers may decode at once:
// an eighth of the machine's memory, at least 1 GiB.
std::uint64_t picture_decode_budget();

// What a network loaded in this process may plan to take: the machine's memory, or less
// where a limit is set on the process (a worker's); SIZE_MAX when neither tells.
std::size_t model_memory_allowance();

// What the jobs running at once share.
struct MachineBudget {
    // Bytes; 0: unknown, no limit.
    std::uint64_t memory = 0;
    // At least 1.
    unsigned processors = 1;
};

// This program's budget: jobs_memory_budget() and usable_processors().
MachineBudget jobs_budget();

// The share a running job holds.
class JobShare
{
  public:
    JobShare(std::optional<std::uint64_t> bytes, unsigned processors, bool beside_others = false);
    JobShare(const JobShare&) = delete;
    JobShare& operator=(const JobShare&) = delete;

    // None: no memory limit, for the system does not tell its memory. Settled at start.
    const std::optional<std::uint64_t> bytes;
    // Less memory than the whole budget, for the jobs running when it started held the rest.
    const bool beside_others;

    // The threads its work may run at once now, at least 1: re-sized as jobs start and end.
    unsigned processors() const;
    // The same, as the value its threads read while it runs (ThreadShareHere).
    const std::atomic<unsigned>& live_processors() const;
    // Calls `changed` with its processors each time they are re-sized, until the answer is
    // dropped (which waits for a call under way; before the share is). It is called on the
    // thread that re-sizes, and must not wait.
    [[nodiscard]] std::shared_ptr<void> on_resize(std::function<void(unsigned processors)> changed) const;
    // Re-sizes its processors (at least 1) and tells those who asked.
    void resize(unsigned processors);

    // The memory limit of each of `workers` workers that share the job's work at once: an
    // equal part of its share, never below 1 GiB.
    std::optional<std::uint64_t> worker_limit(std::size_t workers) const;
    // The threads each of `workers` workers may run at once now: an equal part of its
    // processors, at least 1.
    unsigned worker_threads(std::size_t workers) const;

  private:
    struct Unwatch;
    struct Watcher {
        std::uint64_t id;
        std::function<void(unsigned)> changed;
    };
    std::atomic<unsigned> processors_;
    mutable std::mutex watchers_mutex_;
    mutable std::uint64_t next_watcher_ = 0;
    mutable std::vector<Watcher> watchers_;
};

// The shares the running jobs hold of one budget. It outlives the shares it hands out.
class MachineShares
{
  public:
    // The share of a job that starts now, of `budget`, when the queue runs up to
    // `parallel_jobs` jobs at once and holds `in_hand` jobs queued or running (this one
    // included); held until the answer is dropped. The processors of every running job
    // are re-sized as it starts and as it ends.
    std::shared_ptr<const JobShare> start_job(const MachineBudget& budget, std::size_t parallel_jobs,
                                              std::size_t in_hand = 1);

    // Holds `bytes` of the memory until the answer is dropped, beside the jobs' shares:
    // how work that runs beside the jobs under a fixed limit of its own (a warm office
    // worker's, while it converts) keeps the jobs that start meanwhile to what it leaves.
    // It takes no processors.
    std::shared_ptr<const void> hold_memory(std::uint64_t bytes);

    // The share of a reading that starts now, of `budget`, when the queue runs up to
    // `parallel_jobs` jobs at once; held until the answer is dropped. Its memory is taken
    // as a job's is; of the processors it has every one when no job runs, else an equal
    // part for the jobs running and itself. No running job is re-sized as it starts or
    // ends, and it is never re-sized.
    std::shared_ptr<const JobShare> start_reading(const MachineBudget& budget, std::size_t parallel_jobs);

  private:
    // Takes the memory of a job or a reading that starts now: what the holders leave of
    // the budget, or the equal share for `parallel_jobs` where they leave less; none when
    // the budget has no memory. Under the lock.
    std::optional<std::uint64_t> take_memory(const MachineBudget& budget, std::size_t parallel_jobs);

    // Each running job's processors an equal part of `processors` for `sharers` (at least
    // the jobs running), the first to start taking what is left over.
    void resize_running(unsigned processors, std::size_t sharers);

    std::mutex mutex_;
    std::uint64_t held_bytes_ = 0;
    // The budget's processors, as the last job to start was given them.
    unsigned processors_ = 1;
    // In the order they started.
    std::vector<JobShare*> running_;
};

// The shares the jobs of this program hold, of its budget (jobs_budget).
MachineShares& machine_shares();

// The share of a job that starts now, of this program's budget (jobs_budget).
std::shared_ptr<const JobShare> start_job_share(std::size_t parallel_jobs, std::size_t in_hand = 1);

// The share of a reading that starts now, of this program's budget (jobs_budget).
std::shared_ptr<const JobShare> start_reading_share(std::size_t parallel_jobs);

} // namespace ruvo
