/*
 * Hands the mutex out in ticket order: lock() queues a ticket and sleeps until it is at the front;
 * the Guard's destructor calls unlock(), which removes the front and wakes the waiters.
 */
#include "engines/programs/libreoffice_lock.h"

#include <algorithm>

#include "core/error.h"

namespace ruvo
{

FifoMutex LIBREOFFICE_LOCK;

FifoMutex::Guard::~Guard()
{
    // A moved-from guard has no owner and must not pop another caller's ticket.
    if (owner_ != nullptr) owner_->unlock();
}

FifoMutex::Guard FifoMutex::lock(std::stop_token stop)
{
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    queue_.push_back(ticket);
    if (!turn_.wait(guard, stop, [&] { return queue_.front() == ticket; })) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
        // The next waiter may now be at the front.
        turn_.notify_all();
        throw EngineError::cancelled();
    }
    return Guard(this);
}

void FifoMutex::unlock()
{
    {
        std::lock_guard guard(mutex_);
        queue_.pop_front();
    }
    // Wakes all waiters, since a single wake-up could reach one whose ticket is not at the front.
    turn_.notify_all();
}

std::size_t FifoMutex::queued() const
{
    std::lock_guard guard(mutex_);
    return queue_.size();
}

} // namespace ruvo
