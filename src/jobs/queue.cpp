#include "jobs/queue.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>

#include "core/error.h"
#include "core/uuid.h"
#include "fs/paths.h"

namespace ruvo
{

namespace
{
constexpr const char* quitting_text = "the program is quitting";
} // namespace

// Everything one job's callbacks share, from the wait for a permit to the outcome.
struct JobQueue::Task {
    std::shared_ptr<JobQueue> queue;
    Job job;
    std::stop_token stop;
    JobSettings settings;
    std::function<JobOutputs(JobContext&)> run;
    // The first outcome wins: the runner's, or a stop request's.
    std::atomic<bool> ended{false};
    std::unique_ptr<FifoSemaphore::Wait> wait;
};

std::shared_ptr<JobQueue> JobQueue::create(std::shared_ptr<EventSink> events, Runtime& runtime)
{
    return std::shared_ptr<JobQueue>(new JobQueue(std::move(events), runtime));
}

JobQueue::JobQueue(std::shared_ptr<EventSink> events, Runtime& runtime)
    : events_(events ? std::move(events) : std::make_shared<NoEvents>()), runtime_(runtime),
      semaphore_(FifoSemaphore::create(1))
{
}

void JobQueue::set_engine(JobKind kind, JobEngine engine)
{
    std::lock_guard lock(engines_mutex_);
    engines_.at(static_cast<std::size_t>(kind)) = std::move(engine);
}

void JobQueue::set_model_check(ModelInstalledFn installed)
{
    std::lock_guard lock(engines_mutex_);
    model_installed_ = std::move(installed);
}

std::vector<std::string> JobQueue::enqueue_jobs(JobKind tool, const std::vector<std::string>& inputs,
                                                const nlohmann::json& options, const std::string& output_dir,
                                                JobSettings settings)
{
    return enqueue_jobs_holding_events(tool, inputs, options, output_dir, settings).ids;
}

JobQueue::QueuedJobs JobQueue::enqueue_jobs_holding_events(JobKind tool, const std::vector<std::string>& inputs,
                                                           const nlohmann::json& options, const std::string& output_dir,
                                                           JobSettings settings)
{
    {
        std::lock_guard lock(registry_mutex_);
        if (closed_) throw EngineError::message(quitting_text);
    }
    // Inputs first, so that a bad one leaves the output folder untouched.
    for (const auto& input : inputs)
        ensure_file(input);
    ensure_folder(output_dir);
    if (tool == JobKind::Screenshot)
        throw EngineError::invalid_options("screenshots are taken with the capture commands");

    std::optional<JobEngine> engine;
    ModelInstalledFn installed;
    {
        std::lock_guard lock(engines_mutex_);
        engine = engines_.at(static_cast<std::size_t>(tool));
        installed = model_installed_;
    }
    if (!engine) {
        throw EngineError::message("the " + std::string(job_kind_name(tool)) +
                                   " tool is not available in this build yet");
    }
    const JobPlan plan = engine->plan(options);
    for (const ModelId model : plan.models)
        refuse_missing_model(model, installed);

    // The gate opens when the last holder lets go, also when a later job of the batch
    // is refused: the jobs already queued then run and are heard of as usual.
    auto gate = std::make_shared<EventGate>(
        [queue = weak_from_this()](std::string_view event, const nlohmann::ordered_json& payload) {
            if (const auto alive = queue.lock()) alive->emit(event, payload);
        });
    struct Opener {
        explicit Opener(std::shared_ptr<EventGate> held) : gate(std::move(held)) {}
        Opener(const Opener&) = delete;
        Opener& operator=(const Opener&) = delete;
        std::shared_ptr<EventGate> gate;
        ~Opener()
        {
            if (gate) gate->open();
        }
    };
    QueuedJobs queued{{}, std::make_shared<Opener>(gate)};
    // The request's jobs are in hand from before the first is queued, so that the first to
    // start knows how many follow it (jobs_in_hand); each moves to the active ones as it is
    // queued, and those never queued leave with the request.
    struct Arriving {
        JobQueue& queue;
        std::size_t left;
        Arriving(JobQueue& owner, std::size_t count) : queue(owner), left(count)
        {
            std::lock_guard lock(queue.active_mutex_);
            queue.arriving_ += count;
        }
        Arriving(const Arriving&) = delete;
        Arriving& operator=(const Arriving&) = delete;
        ~Arriving()
        {
            std::lock_guard lock(queue.active_mutex_);
            queue.arriving_ -= left;
        }
    };
    Arriving arriving(*this, plan.one_job_for_all_inputs ? std::min<std::size_t>(inputs.size(), 1) : inputs.size());
    if (plan.one_job_for_all_inputs && !inputs.empty()) {
        queued.ids.push_back(
            enqueue_job(tool, inputs, {0, inputs.size()}, plan, options, output_dir, settings, engine->run, gate));
        --arriving.left;
    } else {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            queued.ids.push_back(enqueue_job(tool, {inputs[i]}, {i, inputs.size()}, plan, options, output_dir, settings,
                                             engine->run, gate));
            --arriving.left;
        }
    }
    return queued;
}

std::string JobQueue::enqueue_job(JobKind tool, std::vector<std::string> inputs, BatchPlace place, const JobPlan& plan,
                                  const nlohmann::json& options, const std::string& output_dir, JobSettings settings,
                                  const std::function<JobOutputs(JobContext&)>& run, std::shared_ptr<EventGate> events)
{
    auto task = std::make_shared<Task>();
    task->queue = shared_from_this();
    task->job = Job{new_uuid_text(),      tool,        std::move(inputs), output_dir,         options,
                    job_status::Queued{}, place.index, place.size,        plan.secret_options};
    task->settings = settings;
    task->run = run;

    std::stop_source stop;
    task->stop = stop.get_token();
    {
        std::lock_guard lock(registry_mutex_);
        // Checked again here: shut_down may have come since enqueue_jobs looked.
        if (closed_) throw EngineError::message(quitting_text);
        // With nothing finished the scan would remove nothing; skipping it keeps a large
        // batch of waiting jobs from costing a scan per new job.
        if (registry_.size() >= prune_at && finished_ > 0) {
            std::erase_if(registry_, [](const auto& entry) { return is_final(entry.second.job.status); });
            finished_ = 0;
        }
        registry_.emplace(task->job.id, Entry{task->job, std::move(stop), std::move(events)});
        // Counted before shut_down can see the job, so that it waits for this one too; it
        // came in a request, which counted it as arriving until now.
        std::lock_guard active(active_mutex_);
        ++active_;
        --arriving_;
    }

    // Neither callback does its work where it is called: a grant may come from the
    // thread that released a permit, a cancellation from inside cancel_job's lock.
    task->wait = semaphore_->acquire(
        1, task->stop, [task] { task->queue->runtime_.spawn_blocking([task] { task->queue->run_job(task); }); },
        [task] {
            task->queue->runtime_.spawn([task] { task->queue->end_job(task, job_status::Cancelled{}, false); });
        });
    return task->job.id;
}

void JobQueue::run_job(const std::shared_ptr<Task>& task)
{
    {
        std::lock_guard lock(active_mutex_);
        ++unwinding_;
    }
    // Last of all, when the runner's scopes (its work folder, its temporary output) are gone.
    struct Unwound {
        JobQueue& queue;
        ~Unwound()
        {
            std::lock_guard lock(queue.active_mutex_);
            --queue.unwinding_;
            queue.idle_.notify_all();
        }
    } const unwound{*this};

    // Cancelled while the grant was on its way: it never ran, so it never shows running.
    if (task->stop.stop_requested()) {
        end_job(task, job_status::Cancelled{}, true);
        return;
    }
    set_job_status(task->job.id, job_status::Running{0.0F});

    // A stop ends the job at once; the runner is left to notice the token in its own
    // time, and whatever it answers then is discarded. The job's permit stays taken
    // until the runner returns: until then its work still holds memory and processors,
    // and the next job must not pile onto them.
    const std::stop_callback on_stop(task->stop, [task] {
        task->queue->runtime_.spawn([task] { task->queue->end_job(task, job_status::Cancelled{}, false); });
    });

    JobStatus outcome;
    try {
        JobContext context{task->job, task->stop, task->settings,
                           [queue = task->queue, id = task->job.id](double fraction) {
                               queue->report_progress(id, static_cast<float>(fraction));
                           },
                           std::nullopt};
        JobOutputs outputs = task->run(context);
        if (task->stop.stop_requested()) {
            // The job already reads cancelled: what the runner finished after the stop must not stay.
            for (const auto& output : outputs) {
                std::error_code ignored;
                std::filesystem::remove(output, ignored);
            }
        }
        job_status::Done done;
        for (const auto& output : outputs)
            done.outputs.push_back(output.string());
        outcome = std::move(done);
    } catch (const EngineError& error) {
        outcome = job_status::Failed{std::string(error.what())};
    } catch (const std::exception& error) {
        // A runner must only throw EngineError; anything else is a fault in it, and the
        // job must still end rather than stay running with its permit held.
        outcome = job_status::Failed{std::string("worker crashed: ") + error.what()};
    } catch (...) {
        outcome = job_status::Failed{"worker crashed: unknown failure"};
    }
    if (task->stop.stop_requested()) outcome = job_status::Cancelled{};
    end_job(task, std::move(outcome), true);
}

void JobQueue::end_job(const std::shared_ptr<Task>& task, JobStatus outcome, bool holds_permit)
{
    // A cancelled job has already ended; its runner's return only gives the permit back.
    const bool ends_now = !task->ended.exchange(true);
    if (ends_now) set_job_status(task->job.id, outcome);
    // Only after the outcome is announced, so that it precedes the running event of
    // the job that takes this permit next.
    if (holds_permit) semaphore_->release(1);
    if (!ends_now) return;
    std::lock_guard lock(active_mutex_);
    --active_;
    idle_.notify_all();
}

void JobQueue::set_job_status(const std::string& id, const JobStatus& status)
{
    std::shared_ptr<EventGate> gate;
    {
        std::lock_guard lock(registry_mutex_);
        const auto found = registry_.find(id);
        if (found != registry_.end()) {
            if (!is_final(found->second.job.status) && is_final(status)) ++finished_;
            found->second.job.status = status;
            gate = found->second.events;
        }
    }
    nlohmann::ordered_json payload;
    payload["id"] = id;
    payload["status"] = status_json(status);
    emit_job_event(gate, "job://status", payload);
}

void JobQueue::report_progress(const std::string& id, float fraction)
{
    if (fraction < 0.0F) fraction = 0.0F;
    if (fraction > 1.0F) fraction = 1.0F; // NaN passes through both unchanged
    std::shared_ptr<EventGate> gate;
    {
        std::lock_guard lock(registry_mutex_);
        const auto found = registry_.find(id);
        if (found != registry_.end()) {
            if (!is_final(found->second.job.status)) found->second.job.status = job_status::Running{fraction};
            gate = found->second.events;
        }
    }
    nlohmann::ordered_json payload;
    payload["id"] = id;
    payload["progress"] = float_json(fraction);
    emit_job_event(gate, "job://progress", payload);
}

void JobQueue::emit_job_event(const std::shared_ptr<EventGate>& gate, std::string_view event,
                              const nlohmann::ordered_json& payload) const
{
    if (gate)
        gate->emit(event, payload);
    else
        emit(event, payload);
}

void JobQueue::emit(std::string_view event, const nlohmann::ordered_json& payload) const
{
    {
        std::lock_guard lock(events_mutex_);
        if (events_closed_) return;
        ++emitting_;
    }
    struct Sent {
        const JobQueue& queue;
        ~Sent()
        {
            std::lock_guard lock(queue.events_mutex_);
            if (--queue.emitting_ == 0) queue.events_done_.notify_all();
        }
    } const sent{*this};
    // Nobody could act on a failed event: the job's state is in the registry regardless.
    try {
        events_->emit(event, payload);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not send %.*s: %s\n", static_cast<int>(event.size()), event.data(), error.what());
    }
}

bool JobQueue::cancel_job(const std::string& id)
{
    std::lock_guard lock(registry_mutex_);
    const auto found = registry_.find(id);
    if (found == registry_.end() || is_final(found->second.job.status)) return false;
    found->second.stop.request_stop();
    return true;
}

void JobQueue::cancel_all()
{
    std::lock_guard lock(registry_mutex_);
    for (auto& [id, entry] : registry_) {
        if (!is_final(entry.job.status)) entry.stop.request_stop();
    }
}

std::vector<Job> JobQueue::list_jobs() const
{
    std::vector<Job> jobs;
    std::lock_guard lock(registry_mutex_);
    jobs.reserve(registry_.size());
    for (const auto& [id, entry] : registry_)
        jobs.push_back(entry.job);
    return jobs;
}

nlohmann::ordered_json JobQueue::list_jobs_json() const
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& job : list_jobs())
        out.push_back(job_json(job));
    return out;
}

void JobQueue::set_parallel_limit(std::size_t target)
{
    target = std::max<std::size_t>(target, 1);
    std::lock_guard lock(limit_mutex_);
    if (target == limit_) return;
    if (target > limit_) {
        semaphore_->release(target - limit_);
    } else {
        // Served in turn like any waiter, then never given back.
        [[maybe_unused]] auto forgotten = semaphore_->acquire(
            limit_ - target, {}, [] {}, [] {});
    }
    limit_ = target;
}

std::size_t JobQueue::parallel_limit() const
{
    std::lock_guard lock(limit_mutex_);
    return limit_;
}

std::size_t JobQueue::jobs_in_hand() const
{
    std::lock_guard lock(active_mutex_);
    return active_ + arriving_;
}

void JobQueue::wait_until_idle() const
{
    std::unique_lock lock(active_mutex_);
    idle_.wait(lock, [&] { return active_ == 0 && unwinding_ == 0; });
}

bool JobQueue::shut_down(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    {
        std::lock_guard lock(registry_mutex_);
        closed_ = true;
    }
    cancel_all();
    bool unwound = false;
    {
        std::unique_lock lock(active_mutex_);
        unwound = idle_.wait_until(lock, deadline, [&] { return active_ == 0 && unwinding_ == 0; });
    }
    std::unique_lock lock(events_mutex_);
    events_closed_ = true;
    // An event being sent is quick; a sink that hangs must not hold up the quit.
    return events_done_.wait_until(lock, deadline, [&] { return emitting_ == 0; }) && unwound;
}

} // namespace ruvo
