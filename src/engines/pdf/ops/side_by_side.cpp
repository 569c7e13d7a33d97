/*
 * Runs steps on threads held in a fixed set of slots, keeping a count of those ended and the first
 * error. A caller alternates wait_for_room and start, then calls wait_for_all. The mutex guards
 * the running flags, ended_ and failure_; a step's thread updates them as it ends and wakes the
 * waiter, which reports the count or throws.
 */
#include "engines/pdf/ops/side_by_side.h"

#include <algorithm>

#include "core/error.h"

namespace ruvo
{

SideBySide::SideBySide(std::size_t width, std::stop_token stop)
    : job_stop_(std::move(stop)), slots_(std::max<std::size_t>(width, 1))
{
    forward_stop_.emplace(job_stop_, [this] { stop_.request_stop(); });
}

SideBySide::~SideBySide()
{
    // Dropping the callback first waits out one already running on another thread, so none uses
    // this object later. The stop request comes before the joins, which would otherwise wait for
    // the steps to finish by themselves.
    forward_stop_.reset();
    stop_.request_stop();
    for (Slot& slot : slots_) {
        if (slot.thread.joinable()) slot.thread.join();
    }
}

std::size_t SideBySide::running() const
{
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.running; }));
}

std::size_t SideBySide::ended() const
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

void SideBySide::throw_failure() const
{
    // The job's stop wins over a step's error, which may be no more than the result of that stop.
    if (job_stop_.stop_requested()) throw EngineError::cancelled();
    std::rethrow_exception(failure_);
}

void SideBySide::throw_if_failed()
{
    const std::lock_guard lock(mutex_);
    if (failure_ || job_stop_.stop_requested()) throw_failure();
}

void SideBySide::wait_until(std::size_t most_running, const std::function<void(std::size_t)>& ended)
{
    std::unique_lock lock(mutex_);
    while (!failure_ && running() > most_running) {
        const std::size_t seen = ended_;
        changed_.wait(lock, [&] { return ended_ != seen || failure_; });
        const std::size_t now = ended_;
        // Steps that end close together may share one call: if ended_ goes from 3 to 5 before the
        // waiter wakes, the callback gets 5. The lock is released for the call because ended()
        // takes the same mutex.
        lock.unlock();
        if (ended) ended(now);
        lock.lock();
    }
    if (failure_) throw_failure();
}

void SideBySide::wait_for_room(const std::function<void(std::size_t)>& ended)
{
    wait_until(slots_.size() - 1, ended);
}

void SideBySide::wait_for_all(const std::function<void(std::size_t)>& ended)
{
    wait_until(0, ended);
}

void SideBySide::start(std::function<void(std::stop_token)> step)
{
    std::unique_lock lock(mutex_);
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.running; });
    if (free == slots_.end()) throw EngineError::message("no room for another step");
    Slot& slot = *free;
    slot.running = true;
    // The slot's previous thread has ended its step; it only has to be joined.
    std::jthread previous = std::move(slot.thread);
    // The old thread may still be running stop callbacks after clearing its flag, so it is joined
    // without holding the lock.
    lock.unlock();
    if (previous.joinable()) previous.join();
    slot.thread = std::jthread([this, &slot, step = std::move(step), token = stop_.get_token()] {
        std::exception_ptr error;
        try {
            step(token);
        } catch (...) {
            error = std::current_exception();
        }
        bool first_failure = false;
        {
            const std::lock_guard done(mutex_);
            slot.running = false;
            ++ended_;
            if (error && !failure_) {
                failure_ = error;
                first_failure = true;
            }
            changed_.notify_all();
        }
        // Outside the lock: the steps' stop callbacks run here.
        if (first_failure) stop_.request_stop();
    });
}

} // namespace ruvo
