/*
 * Makes callers wait until their bytes fit under the total.
 */
#include "runtime/memory_budget.h"

namespace ruvo
{

bool MemoryBudget::take(std::uint64_t bytes, std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [&] { return bytes <= total_ - held_; })) return false;
    held_ += bytes;
    return true;
}

void MemoryBudget::give_back(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    // Waiters ask for different amounts, so each must check again.
    freed_.notify_all();
}

} // namespace ruvo
