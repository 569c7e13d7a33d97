#pragma once
// The job queue: validates a request completely before anything exists, turns it
// into one job or one job per input, runs at most `parallel_limit` jobs at a time
// (waiting jobs start in the order they were queued), keeps every job's status in
// an in-memory registry and announces each change as an event to every window.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "jobs/engine.h"
#include "jobs/job.h"
#include "jobs/model_need.h"
#include "runtime/runtime.h"
#include "runtime/semaphore.h"

namespace ruvo
{

class JobQueue : public std::enable_shared_from_this<JobQueue>
{
  public:
    // Finished jobs are pruned when a new job finds this many entries.
    static constexpr std::size_t prune_at = 500;

    // A queue with one permit, no engines and no installed model.
    static std::shared_ptr<JobQueue> create(std::shared_ptr<EventSink> events, Runtime& runtime = ruvo::runtime());
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Plugs in (or replaces) the engine of a kind. Kinds without one are refused.
    void set_engine(JobKind kind, JobEngine engine);
    // How the queue learns whether a model is installed (the model store binds it).
    void set_model_check(ModelInstalledFn installed);

    // The jobs of one enqueue: their ids, and the hold on their events. No event of
    // these jobs is sent until the last copy of `events_held` is gone; the
    // enqueue_jobs command keeps it with its reply, so that the reply naming the jobs
    // reaches the client before anything about them.
    struct QueuedJobs {
        std::vector<std::string> ids;
        std::shared_ptr<const void> events_held;
    };

    // The enqueue_jobs command: every check first, then the jobs.
    QueuedJobs enqueue_jobs_holding_events(JobKind tool, const std::vector<std::string>& inputs,
                                           const nlohmann::json& options, const std::string& output_dir,
                                           JobSettings settings);
    // The same with the events let through at once. Answers the jobs' ids.
    std::vector<std::string> enqueue_jobs(JobKind tool, const std::vector<std::string>& inputs,
                                          const nlohmann::json& options, const std::string& output_dir,
                                          JobSettings settings);
    // True when a queued or running job of that id (hyphenated lower case) was told to stop.
    bool cancel_job(const std::string& id);
    void cancel_all();
    std::vector<Job> list_jobs() const;
    nlohmann::ordered_json list_jobs_json() const;

    // Brings the number of jobs that may run at once to `target` (at least 1). Raising
    // it starts waiting jobs at once; lowering it stops none, and the lower number holds
    // once enough running jobs, and the jobs that were already waiting, have finished.
    void set_parallel_limit(std::size_t target);
    std::size_t parallel_limit() const;
    // The jobs queued or running that have not ended, and those of a request being queued.
    std::size_t jobs_in_hand() const;

    // Records and announces a running job's progress (clamped to 0..1).
    void report_progress(const std::string& id, float fraction);
    // Blocks until no job is queued or running and every runner has returned, also the
    // runner of a cancelled job that is still unwinding.
    void wait_until_idle() const;

    // The program is quitting: no job is taken any more, every queued and running job
    // is told to stop, and the call waits up to `limit` for every runner to return, so
    // that their programs are gone and their work folders and temporary outputs removed.
    // No event is sent once it has returned. True when everything unwound in time.
    // Must not be called from inside an event.
    bool shut_down(std::chrono::milliseconds limit);

  private:
    struct Entry {
        Job job;
        std::stop_source stop;
        // Shared by the jobs of one enqueue, open once their ids have been answered.
        std::shared_ptr<EventGate> events;
    };
    struct Task;
    struct BatchPlace {
        std::size_t index;
        std::size_t size;
    };

    JobQueue(std::shared_ptr<EventSink> events, Runtime& runtime);
    std::string enqueue_job(JobKind tool, std::vector<std::string> inputs, BatchPlace place, const JobPlan& plan,
                            const nlohmann::json& options, const std::string& output_dir, JobSettings settings,
                            const std::function<JobOutputs(JobContext&)>& run, std::shared_ptr<EventGate> events);
    void run_job(const std::shared_ptr<Task>& task);
    void end_job(const std::shared_ptr<Task>& task, JobStatus outcome, bool holds_permit);
    void set_job_status(const std::string& id, const JobStatus& status);
    void emit(std::string_view event, const nlohmann::ordered_json& payload) const;
    // Through the job's gate, or straight out for a job that is no longer listed.
    void emit_job_event(const std::shared_ptr<EventGate>& gate, std::string_view event,
                        const nlohmann::ordered_json& payload) const;

    std::shared_ptr<EventSink> events_;
    Runtime& runtime_;
    std::shared_ptr<FifoSemaphore> semaphore_;

    mutable std::mutex registry_mutex_;
    std::unordered_map<std::string, Entry> registry_;
    std::size_t finished_ = 0; // entries that are done, failed or cancelled

    mutable std::mutex limit_mutex_;
    std::size_t limit_ = 1;

    mutable std::mutex engines_mutex_;
    std::array<std::optional<JobEngine>, job_kinds.size()> engines_;
    ModelInstalledFn model_installed_;

    mutable std::mutex active_mutex_;
    mutable std::condition_variable idle_;
    std::size_t active_ = 0;
    // Jobs of requests being queued, not yet counted in active_.
    std::size_t arriving_ = 0;
    // Runners that have not returned yet: a stopped job is over before its runner is.
    std::size_t unwinding_ = 0;

    // Guarded by registry_mutex_: set once, when the program quits.
    bool closed_ = false;

    // Events stop for good at shut-down; one already being sent is waited for, as
    // whatever receives it may be torn down right after.
    mutable std::mutex events_mutex_;
    mutable std::condition_variable events_done_;
    mutable std::size_t emitting_ = 0;
    bool events_closed_ = false;
};

} // namespace ruvo
