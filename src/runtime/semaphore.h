#pragma once
// A counting semaphore that serves waiters strictly in the order they began to
// wait; a request for several permits is served whole, and holds up the requests
// behind it until it is. Waiting takes no thread: the waiter's callback runs when
// its permits are granted, or its other callback when its stop token fires first.
// Permits can be added at any time (release) and removed by a request that never
// gives them back, which is how the number of permits grows and shrinks.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ruvo
{

class FifoSemaphore : public std::enable_shared_from_this<FifoSemaphore>
{
    struct Waiter;

  public:
    // Keeps a request's stop watch alive. Dropping it stops the watch but does not
    // withdraw a request that is still waiting.
    class Wait
    {
      public:
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

      private:
        friend class FifoSemaphore;
        struct Withdraw {
            std::weak_ptr<FifoSemaphore> semaphore;
            std::weak_ptr<Waiter> waiter;
            void operator()() const;
        };
        Wait() = default;
        std::optional<std::stop_callback<Withdraw>> watch_;
    };

    static std::shared_ptr<FifoSemaphore> create(std::size_t permits);

    // Asks for `count` permits. `granted` runs once they are held (they are then the
    // caller's to release); `cancelled` runs instead when `stop` fires while the request
    // waits. Either callback may run before this returns, and on whichever thread
    // released permits or requested the stop, but never under the semaphore's lock.
    [[nodiscard]] std::unique_ptr<Wait> acquire(std::size_t count, std::stop_token stop, std::function<void()> granted,
                                                std::function<void()> cancelled);
    void release(std::size_t count);
    std::size_t available() const;
    std::size_t waiting() const;

  private:
    struct Waiter {
        std::size_t count;
        std::function<void()> granted;
        std::function<void()> cancelled;
    };
    explicit FifoSemaphore(std::size_t permits) : permits_(permits) {}
    // Takes the waiters at the front that can now be served; called under the lock.
    std::deque<std::shared_ptr<Waiter>> take_servable();
    void withdraw(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex mutex_;
    std::size_t permits_;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

} // namespace ruvo
