#pragma once
// A pool of threads that run submitted functions in the order they arrive.
// Our tasks block (on child programs, files, locks) instead of suspending, so a
// pool that is busy to its last thread adds one rather than let a long task hold
// up the ones behind it; threads above the core number leave after a quiet spell.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ruvo
{

class WorkerPool
{
  public:
    WorkerPool(std::size_t core_threads, std::size_t max_threads,
               std::chrono::milliseconds idle_exit = std::chrono::seconds(10));
    // Runs every function still queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A function that throws ends only itself; the exception is dropped.
    void spawn(std::function<void()> task);

  private:
    void work();

    const std::size_t core_threads_;
    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_exit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable gone_;
    std::deque<std::function<void()>> tasks_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace ruvo
