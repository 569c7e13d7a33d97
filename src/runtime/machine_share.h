#pragma once
// The machine as the running jobs share it: its memory is read here and nowhere else,
// and here each job takes its share of the machine's processors and memory.
//
// The jobs' budget is every processor the program may use and three quarters of the
// memory; a quarter of the memory stays for the program, the system and the user's other
// programs. A job's share is settled once, when it starts, and held until it ends: of
// each, what the jobs running then leave of the budget, and never less than an equal
// share of it for the number of jobs the queue runs at once. A job that starts alone so
// has the whole machine whatever that number is; one that starts beside others has what
// they leave, or its equal share where they leave less. Shares are limits, not use:
// while a job that started alone runs, each that starts beside it may add its equal share
// beyond the budget. Of the processors, jobs queued together (files added at once) each
// take no more than an equal share for as many of them as run at once, so that the first
// does not take every processor just before the others start.
//
// Work beside the jobs under a fixed memory limit of its own (an office conversion, whose
// warm worker may take an equal share for the office's slots) holds that limit of the
// same budget while it runs (hold_memory), as a job holds its share: the jobs that start
// meanwhile have what it leaves, or their equal share.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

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
struct JobShare {
    // None: no memory limit, for the system does not tell its memory.
    std::optional<std::uint64_t> bytes;
    // The threads its work may run at once, at least 1.
    unsigned processors = 1;
    // Less memory than the whole budget, for the jobs running when it started held the rest.
    bool beside_others = false;

    // The memory limit of each of `workers` workers that share the job's work at once: an
    // equal part of its share, never below 1 GiB.
    std::optional<std::uint64_t> worker_limit(std::size_t workers) const;
    // The threads each of `workers` workers may run at once: an equal part of its
    // processors, at least 1.
    unsigned worker_threads(std::size_t workers) const;
};

// The shares the running jobs hold of one budget. It outlives the shares it hands out.
class MachineShares
{
  public:
    // The share of a job that starts now, of `budget`, when the queue runs up to
    // `parallel_jobs` jobs at once and holds `in_hand` jobs queued or running (this one
    // included); held until the answer is dropped. Of the processors a job takes no more
    // than an equal share for the jobs in hand that may run at once, so that jobs queued
    // together split them rather than the first taking all.
    std::shared_ptr<const JobShare> start_job(const MachineBudget& budget, std::size_t parallel_jobs,
                                              std::size_t in_hand = 1);

    // Holds `bytes` of the memory until the answer is dropped, beside the jobs' shares:
    // how work that runs beside the jobs under a fixed limit of its own (a warm office
    // worker's, while it converts) keeps the jobs that start meanwhile to what it leaves.
    // It takes no processors.
    std::shared_ptr<const void> hold_memory(std::uint64_t bytes);

  private:
    std::mutex mutex_;
    std::uint64_t held_bytes_ = 0;
    unsigned held_processors_ = 0;
};

// The shares the jobs of this program hold, of its budget (jobs_budget).
MachineShares& machine_shares();

// The share of a job that starts now, of this program's budget (jobs_budget).
std::shared_ptr<const JobShare> start_job_share(std::size_t parallel_jobs, std::size_t in_hand = 1);

} // namespace ruvo
