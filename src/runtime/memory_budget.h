#pragma once
// A number of bytes shared by the work running at once: each piece of work takes its
// share before it starts and gives it back when it ends, and waits while the rest
// hold too much for its share to fit.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace ruvo
{

class MemoryBudget
{
  public:
    explicit MemoryBudget(std::uint64_t total) : total_(total) {}

    std::uint64_t total() const noexcept { return total_; }
    // Waits until `bytes` fit beside what is held, then holds them; false when `stop`
    // came first. A share larger than the whole budget never fits: check against total().
    bool take(std::uint64_t bytes, std::stop_token stop);
    void give_back(std::uint64_t bytes);

  private:
    const std::uint64_t total_;
    std::mutex mutex_;
    std::condition_variable_any freed_;
    std::uint64_t held_ = 0;
};

} // namespace ruvo
