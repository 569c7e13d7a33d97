#pragma once
// The machine as the running jobs share it: its memory is read here and nowhere else,
// and here each job whose work runs in workers takes its share of it.
//
// Three quarters of the memory is the budget of those jobs; a quarter stays for the
// program, the system and the user's other programs. A job's share is settled once, when
// it starts, and held until it ends: what the jobs running then leave of the budget, and
// never less than an equal share of it for the number of jobs the queue runs at once.
// A job that starts alone so has the whole budget whatever that number is; one that
// starts beside others has what they leave, or its equal share where they leave less.
// Shares are limits, not memory in use: while a job that started alone runs, each that
// starts beside it may add its equal share beyond the budget.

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

// What the jobs running at once share: three quarters of the machine's memory; 0 when the
// system does not say.
std::uint64_t jobs_memory_budget();

// An equal share of the budget for `sharers`, never below 1 GiB; none when the system does
// not tell its memory.
std::optional<std::uint64_t> memory_share(std::size_t sharers);

// The memory a running job holds.
struct JobMemory {
    // None: no limit, for the system does not tell its memory.
    std::optional<std::uint64_t> bytes;
    // Less than the whole budget, for the jobs running when it started held the rest.
    bool beside_others = false;

    // The limit of each of `workers` workers that share the job's work at once: an equal
    // part of its share, never below 1 GiB.
    std::optional<std::uint64_t> worker_limit(std::size_t workers) const;
};

// The shares the running jobs hold of one budget. It outlives the shares it hands out.
class JobMemoryShares
{
  public:
    // The share of a job that starts now, of `budget` bytes (0: unknown, no limit) when the
    // queue runs up to `parallel_jobs` jobs at once; held until the answer is dropped.
    std::shared_ptr<const JobMemory> start_job(std::uint64_t budget, std::size_t parallel_jobs);

  private:
    std::mutex mutex_;
    std::uint64_t held_ = 0;
};

// The share of a job that starts now, of this program's budget (jobs_memory_budget).
std::shared_ptr<const JobMemory> start_job_memory(std::size_t parallel_jobs);

} // namespace ruvo
