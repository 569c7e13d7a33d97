/*
 * Runs queued tasks on threads started as they are needed, up to a limit worked out afresh at each
 * check. Adding a task queues it and wakes the threads, each of which loops taking from the front.
 * The first task to throw stops the queue, and its exception is rethrown to the owner when it
 * waits or asks. The counts and the queue are guarded by one mutex, and one condition variable
 * serves both threads and owner.
 */
#include "runtime/task_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace ruvo
{

TaskQueue::TaskQueue(std::stop_token stop, std::size_t threads)
    : TaskQueue(std::move(stop), Threads{threads, {}, false})
{
}

TaskQueue::TaskQueue(std::stop_token stop, Threads threads) : threads_given_(std::move(threads))
{
    // The caller's stop is passed on to the queue's own source, so tasks watch one token whether
    // the caller, a failure or the destructor ends the work.
    forward_stop_.emplace(std::move(stop), [this] { stop_.request_stop(); });
}

TaskQueue::~TaskQueue()
{
    // Declared outside the block so that the dropped tasks are destroyed after the lock is let go.
    std::deque<Task> dropped;
    {
        const std::scoped_lock lock(mutex_);
        closed_ = true;
        dropped.swap(waiting_);
    }
    forward_stop_.reset();
    stop_.request_stop();
    changed_.notify_all();
    // Once closed, no thread starts another.
    for (std::thread& thread : threads_)
        thread.join();
}

bool TaskQueue::ended_for_good() const
{
    return closed_ || failed_ || stop_.stop_requested();
}

std::size_t TaskQueue::most_running() const
{
    const Threads& given = threads_given_;
    std::size_t most = given.given;
    if (most == 0) {
        const unsigned share = thread_share();
        most = std::max<std::size_t>(given.of_share ? given.of_share(share) : share, 1);
    }
    // An owner that works takes one place until it waits: of 4, 3 threads run, then 4. Of 1, no
    // task starts until the owner waits.
    return given.owner_works && owner_waiting_ == 0 ? most - 1 : most;
}

void TaskQueue::owner_waiting(bool waiting)
{
    if (!waiting) {
        --owner_waiting_;
        return;
    }
    ++owner_waiting_;
    try {
        start_threads_needed();
    } catch (...) {
        // If this throws, the OwnerWaits destructor does not run, so the count is put back here.
        --owner_waiting_;
        throw;
    }
    changed_.notify_all();
}

TaskQueue::OwnerWaits::OwnerWaits(TaskQueue& queue) : queue_(queue)
{
    const std::scoped_lock lock(queue_.mutex_);
    queue_.owner_waiting(true);
}

TaskQueue::OwnerWaits::~OwnerWaits()
{
    const std::scoped_lock lock(queue_.mutex_);
    queue_.owner_waiting(false);
}

void TaskQueue::start_threads_needed()
{
    while (!ended_for_good() && waiting_.size() > idle_ && threads_.size() < most_running()) {
        try {
            threads_.emplace_back([this] { drain(); });
        } catch (const std::system_error&) {
            // Fewer threads only take longer; none would leave the tasks undone.
            if (threads_.empty()) throw;
            return;
        }
    }
}

void TaskQueue::put(Task task, bool first)
{
    {
        const std::scoped_lock lock(mutex_);
        if (ended_for_good()) return;
        if (first)
            waiting_.push_front(std::move(task));
        else
            waiting_.push_back(std::move(task));
        try {
            start_threads_needed();
        } catch (...) {
            // The lock has been held since the push, so the task at that end is still the one just
            // added.
            first ? waiting_.pop_front() : waiting_.pop_back();
            throw;
        }
    }
    // Threads and owner wait on the same variable, so waking just one might reach the wrong one.
    changed_.notify_all();
}

void TaskQueue::add(Task task)
{
    put(std::move(task), false);
}

void TaskQueue::add_first(Task task)
{
    put(std::move(task), true);
}

void TaskQueue::drain()
{
    const ThreadShareHere share = share_.here();
    const std::stop_token stop = stop_.get_token();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        // The limit may have fallen below the number of threads started; those beyond it wait
        // here.
        changed_.wait(lock, stop,
                      [this] { return ended_for_good() || (!waiting_.empty() && running_ < most_running()); });
        --idle_;
        if (ended_for_good()) {
            waiting_.clear();
            changed_.notify_all();
            return;
        }
        Task task = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        // This thread is no longer idle, so the tasks still waiting may need another.
        start_threads_needed();
        lock.unlock();

        std::exception_ptr error;
        try {
            task(stop);
        } catch (...) {
            error = std::current_exception();
        }
        // What the task holds is destroyed before running_ falls, so an owner told that all is
        // done finds nothing of it alive.
        task = nullptr;

        lock.lock();
        if (error && !failed_) {
            failed_ = true;
            waiting_.clear();
            // Outside the lock: the running tasks' stop callbacks run here. The owner
            // hears of the failure once they have been told.
            lock.unlock();
            stop_.request_stop();
            lock.lock();
            failure_ = error;
        }
        --running_;
        ++ended_;
        changed_.notify_all();
    }
}

void TaskQueue::wait_for_room(std::size_t room, const std::function<void(std::size_t)>& ended)
{
    // Declared before the lock so that it is destroyed after it: its destructor takes the same
    // mutex.
    const OwnerWaits waits(*this);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (failure_) std::rethrow_exception(failure_);
        // Waiting and running tasks both count: a room of 4 returns at 3 or fewer, and a room of 1
        // at none.
        if (waiting_.size() + running_ < room) return;
        const std::size_t seen = ended_;
        changed_.wait(lock, [&] { return ended_ != seen || failure_ || waiting_.size() + running_ < room; });
        if (ended_ != seen && ended) {
            // Several tasks may end before the owner wakes, so it is told the total so far. The
            // lock is let go so that the callback may use the queue.
            const std::size_t now = ended_;
            lock.unlock();
            ended(now);
            lock.lock();
        }
    }
}

void TaskQueue::wait(const std::function<void(std::size_t)>& ended)
{
    wait_for_room(1, ended);
}

void TaskQueue::rethrow_failure() const
{
    const std::scoped_lock lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

std::size_t TaskQueue::ended() const
{
    const std::scoped_lock lock(mutex_);
    return ended_;
}

} // namespace ruvo
