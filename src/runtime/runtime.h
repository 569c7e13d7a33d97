#pragma once
// The asynchronous runtime: a task pool for command and job tasks (one thread per
// processor the program may use, more only while every one is busy) and a blocking pool for
// heavy in-process work. Cancellation is a std::stop_token throughout.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "runtime/processors.h"
#include "runtime/worker_pool.h"

namespace ruvo
{

class Runtime
{
  public:
    Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task) { tasks_.spawn(std::move(task)); }
    void spawn_blocking(std::function<void()> work) { blocking_.spawn(std::move(work)); }

  private:
    WorkerPool tasks_;
    WorkerPool blocking_;
};

// The process's runtime, made on first use and never torn down: work still running
// when the process ends is abandoned, like the rest of the process.
Runtime& runtime();

// Runs heavy work on the blocking pool and waits for its result (or its exception):
// how a task command puts its rendering, picture or grab work on that pool.
template <typename Work> std::invoke_result_t<Work> run_blocking(Work work, Runtime& on = runtime())
{
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Work>()>>(std::move(work));
    auto result = task->get_future();
    on.spawn_blocking([task] { (*task)(); });
    return result.get();
}

} // namespace ruvo
