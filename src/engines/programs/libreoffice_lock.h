#pragma once
// One LibreOffice run at a time in the whole process: two soffice processes sharing a
// profile folder fight over it, and each one is heavy. Waiters are served in the order
// they asked, and a waiter whose job is cancelled leaves the queue at once.

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>
#include <utility>

namespace ruvo
{

class FifoMutex
{
  public:
    // Holds the mutex until dropped.
    class Guard
    {
      public:
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

      private:
        friend class FifoMutex;
        explicit Guard(FifoMutex* owner) : owner_(owner) {}
        FifoMutex* owner_;
    };

    // Waits for its turn. Throws EngineError::Cancelled when a stop is requested first.
    [[nodiscard]] Guard lock(std::stop_token stop);

    // How many callers hold or wait for the mutex (for tests and diagnostics).
    std::size_t queued() const;

  private:
    void unlock();

    mutable std::mutex mutex_;
    std::condition_variable_any turn_;
    // The holder is the front entry; the rest wait in arrival order.
    std::list<std::uint64_t> queue_;
    std::uint64_t next_ticket_ = 0;
};

// Every LibreOffice conversion of the process holds this while soffice runs.
extern FifoMutex LIBREOFFICE_LOCK;

} // namespace ruvo
