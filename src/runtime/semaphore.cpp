/*
 * Grants permits through callbacks instead of blocking threads. A request joins the queue, and
 * each change that may let requests through (a new one, a release, a withdrawal at the front)
 * takes those that fit off the front under the lock and runs their callbacks after it. A request
 * leaves the queue once, so it is either granted or cancelled, not both.
 */
#include "runtime/semaphore.h"

#include <algorithm>

namespace ruvo
{

std::shared_ptr<FifoSemaphore> FifoSemaphore::create(std::size_t permits)
{
    return std::shared_ptr<FifoSemaphore>(new FifoSemaphore(permits));
}

FifoSemaphore::Wait::~Wait() = default;

void FifoSemaphore::Wait::Withdraw::operator()() const
{
    // Weak pointers let the watch outlive both: once the request or the semaphore is gone, a stop
    // does nothing.
    auto semaphore_alive = semaphore.lock();
    auto waiter_alive = waiter.lock();
    if (semaphore_alive && waiter_alive) semaphore_alive->withdraw(waiter_alive);
}

std::unique_ptr<FifoSemaphore::Wait> FifoSemaphore::acquire(std::size_t count, std::stop_token stop,
                                                            std::function<void()> granted,
                                                            std::function<void()> cancelled)
{
    std::unique_ptr<Wait> wait(new Wait());
    if (stop.stop_requested()) {
        if (cancelled) cancelled();
        return wait;
    }
    auto waiter = std::make_shared<Waiter>(Waiter{count, std::move(granted), std::move(cancelled)});
    std::deque<std::shared_ptr<Waiter>> served;
    {
        std::lock_guard lock(mutex_);
        waiters_.push_back(waiter);
        // Even with permits free the request goes through the queue, so it cannot pass one already
        // waiting.
        served = take_servable();
    }
    // granted is called unchecked and must be set; cancelled may be empty.
    for (auto& ready : served)
        ready->granted();
    // Registered after the lock is let go: a stop that has already come runs the
    // withdrawal right here, and it takes the lock itself.
    if (stop.stop_possible()) wait->watch_.emplace(stop, Wait::Withdraw{weak_from_this(), waiter});
    return wait;
}

void FifoSemaphore::release(std::size_t count)
{
    std::deque<std::shared_ptr<Waiter>> served;
    {
        std::lock_guard lock(mutex_);
        permits_ += count;
        served = take_servable();
    }
    for (auto& ready : served)
        ready->granted();
}

std::size_t FifoSemaphore::available() const
{
    std::lock_guard lock(mutex_);
    return permits_;
}

std::size_t FifoSemaphore::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

std::deque<std::shared_ptr<FifoSemaphore::Waiter>> FifoSemaphore::take_servable()
{
    std::deque<std::shared_ptr<Waiter>> served;
    // With 3 permits and requests for 2, 2 and 1, the first is served; the second then holds back
    // the third, though 1 permit is left.
    while (!waiters_.empty() && waiters_.front()->count <= permits_) {
        permits_ -= waiters_.front()->count;
        served.push_back(std::move(waiters_.front()));
        waiters_.pop_front();
    }
    return served;
}

void FifoSemaphore::withdraw(const std::shared_ptr<Waiter>& waiter)
{
    std::deque<std::shared_ptr<Waiter>> served;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
        if (found == waiters_.end()) return; // already served
        const bool was_front = found == waiters_.begin();
        waiters_.erase(found);
        // A large request that left the front may have been holding up smaller ones.
        if (was_front) served = take_servable();
    }
    if (waiter->cancelled) waiter->cancelled();
    for (auto& ready : served)
        ready->granted();
}

} // namespace ruvo
