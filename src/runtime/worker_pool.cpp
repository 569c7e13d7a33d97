#include "runtime/worker_pool.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace ruvo
{

WorkerPool::WorkerPool(std::size_t core_threads, std::size_t max_threads, std::chrono::milliseconds idle_exit)
    : core_threads_(core_threads), max_threads_(std::max<std::size_t>(1, std::max(core_threads, max_threads))),
      idle_exit_(idle_exit)
{
}

WorkerPool::~WorkerPool()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    gone_.wait(lock, [&] { return threads_ == 0; });
}

void WorkerPool::spawn(std::function<void()> task)
{
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Every idle thread may already have been promised a queued task.
    if (idle_ >= tasks_.size()) {
        wake_.notify_one();
        return;
    }
    if (threads_ < max_threads_) {
        ++threads_;
        std::thread([this] { work(); }).detach();
    } else {
        wake_.notify_one();
    }
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            if (stopping_) break;
            ++idle_;
            const bool woken = wake_.wait_for(lock, idle_exit_, [&] { return !tasks_.empty() || stopping_; });
            --idle_;
            if (!woken && threads_ > core_threads_) break;
            continue;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "background task failed: %s\n", e.what());
        } catch (...) {
            std::fputs("background task failed\n", stderr);
        }
        task = nullptr; // its captures go before the pool may be torn down
        lock.lock();
    }
    --threads_;
    // Notified under the lock: the destructor cannot finish before we let go of it,
    // and this thread touches nothing of the pool afterwards.
    gone_.notify_all();
}

} // namespace ruvo
