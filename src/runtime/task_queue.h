#pragma once
// Tasks that run in the order given on a few threads of this process, beside the thread
// that hands them in: what a step uses to draw, encode or recognise one piece while it
// reads the next. Its threads start as tasks come, up to the share of the processors of
// the thread that made it (thread_share()), read again at each task so that a share that
// changes while the step runs is followed from its next task on, or up to a number given.
// Where the thread that hands the tasks in works beside them (reads or draws the next
// piece), it can be counted in the share: the tasks then take one thread fewer while it
// works and its place while it waits on them, so that the step keeps no more threads busy
// than its share.
// The first task to fail stops the others and is the error the owner is given; a stop of
// the job, or the queue going, drops the tasks not yet started and stops those running.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

#include "runtime/fan_out.h"

namespace ruvo
{

class TaskQueue
{
  public:
    // Given the token of the queue: stopped by `stop`, by the first task to fail, or when
    // the queue goes.
    using Task = std::function<void(std::stop_token)>;

    // How many tasks run at once, read again each time a task is handed in or taken.
    struct Threads {
        // Up to this many; 0: as the share tells.
        std::size_t given = 0;
        // How many of the share of the processors as it is now (thread_share(), at least
        // 1) the tasks may take; none: the whole share.
        std::function<std::size_t(unsigned share)> of_share;
        // The thread that makes the queue hands the tasks in and works beside them, one of
        // those counted: the tasks take one thread fewer while it works (none where they
        // may take one), and its place while it waits on the queue (wait, wait_for_room,
        // wait_for). It must wait for what the tasks make only so, or they may never run.
        bool owner_works = false;
    };

    // Runs up to `threads` tasks at once; 0: as many as thread_share() tells each time a
    // task is handed in or taken. Its threads work with the share of the thread making it.
    explicit TaskQueue(std::stop_token stop = {}, std::size_t threads = 0);
    TaskQueue(std::stop_token stop, Threads threads);
    // Drops the tasks not yet started, stops those running and waits for them.
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    std::stop_token stop_token() const { return stop_.get_token(); }

    // After the tasks handed in before it. Once the queue is stopped, the task is dropped.
    // Throws std::system_error when not even one thread can start.
    void add(Task task);
    // Before every task still waiting.
    void add_first(Task task);

    // `work` as a task whose result or failure goes to the answer rather than to the
    // queue: it neither stops the others nor is thrown where the owner waits. A task
    // dropped unstarted leaves the answer broken (std::future_error).
    template <typename Work> std::future<std::invoke_result_t<Work&>> submit(Work work)
    {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Work&>()>>(std::move(work));
        auto result = task->get_future();
        add([task](std::stop_token) { (*task)(); });
        return result;
    }

    // Waits for an answer of submit() (a future, or a shared one) and gives it; where the
    // owner is counted in the queue's threads (owner_works), a task takes its place
    // meanwhile.
    template <typename Answer> decltype(auto) wait_for(Answer& answer)
    {
        const OwnerWaits waits(*this);
        return answer.get();
    }

    // Waits until fewer than `room` tasks wait or run, calling `ended` with the number of
    // tasks ended so far each time one ends; rethrows the first failure once a task has
    // failed.
    void wait_for_room(std::size_t room, const std::function<void(std::size_t)>& ended = {});
    // Waits for every task handed in, as above.
    void wait(const std::function<void(std::size_t)>& ended = {});
    // Rethrows the first failure once a task has failed; else nothing.
    void rethrow_failure() const;
    // The tasks that have run to their end, failed or not.
    std::size_t ended() const;

  private:
    // While it lives the owner waits on the tasks and one of them may take its place.
    class OwnerWaits
    {
      public:
        explicit OwnerWaits(TaskQueue& queue);
        ~OwnerWaits();
        OwnerWaits(const OwnerWaits&) = delete;
        OwnerWaits& operator=(const OwnerWaits&) = delete;

      private:
        TaskQueue& queue_;
    };

    void put(Task task, bool first);
    void drain();
    std::size_t most_running() const;
    // With the lock held: whether no task is to start any more.
    bool ended_for_good() const;
    // With the lock held: a thread more for each task no idle thread will take, within the
    // threads the queue may run.
    void start_threads_needed();

    // With the lock held.
    void owner_waiting(bool waiting);

    const CarriedThreadShare share_;
    const Threads threads_given_;
    std::size_t owner_waiting_ = 0;
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> forward_stop_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Task> waiting_;
    std::size_t running_ = 0;
    std::size_t idle_ = 0; // threads waiting for a task
    std::size_t ended_ = 0;
    bool closed_ = false;
    bool failed_ = false; // set before failure_, which waits for the stop to be told
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

} // namespace ruvo
