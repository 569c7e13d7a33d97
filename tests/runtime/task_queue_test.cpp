#include "runtime/task_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/waits.h"

namespace ruvo
{
namespace
{

// What the tasks of a test saw, and a gate that holds them until the test opens it.
class Tasks
{
  public:
    // A task that notes its start and then holds until the gate opens, `until_started`
    // tasks have started, or the queue tells it to stop.
    TaskQueue::Task held(int name, std::size_t until_started = SIZE_MAX)
    {
        return [this, name, until_started](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            seen_.started.push_back(name);
            seen_.threads.insert(std::this_thread::get_id());
            seen_.shares.insert(thread_share());
            seen_.most_running = std::max(seen_.most_running, ++running_);
            changed_.notify_all();
            changed_.wait_for(lock, stop, testing::kEventLimit,
                              [&] { return open_ || seen_.started.size() >= until_started; });
            if (stop.stop_requested()) ++seen_.told_to_stop;
            --running_;
            changed_.notify_all();
        };
    }

    // Whether `count` tasks have started before the event limit.
    bool wait_for_starts(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, testing::kEventLimit, [&] { return seen_.started.size() >= count; });
    }

    void open()
    {
        {
            const std::scoped_lock lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    // What the tasks saw so far.
    struct Seen {
        std::vector<int> started;
        std::set<std::thread::id> threads;
        std::set<unsigned> shares;
        std::size_t most_running = 0;
        std::size_t told_to_stop = 0;
    };
    Seen seen() const
    {
        const std::scoped_lock lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    std::size_t running_ = 0;
    Seen seen_;
};

// As many tasks run at once as the queue may run, and no more, on as many threads: the
// first of them each wait until that many have started.
TEST(TaskQueue, RunsAsManyTasksAtOnceAsItMayAndNoMore)
{
    struct Case {
        const char* name;
        std::size_t given;      // 0: the share
        unsigned process_share; // set_thread_share()
        unsigned share_here;    // ThreadShareHere, 0: none
        std::size_t expected;
    };
    for (const Case& c : {Case{"one given", 1, 0, 0, 1}, Case{"three given", 3, 0, 0, 3},
                          Case{"the process's share", 0, 4, 0, 4}, Case{"the job's share here", 0, 4, 2, 2}}) {
        SCOPED_TRACE(c.name);
        set_thread_share(c.process_share);
        std::optional<ThreadShareHere> here;
        if (c.share_here != 0) here.emplace(c.share_here);
        const unsigned owners_share = thread_share();
        Tasks tasks;
        {
            TaskQueue queue({}, c.given);
            for (int task = 0; task < 20; ++task)
                queue.add(tasks.held(task, c.expected));
            queue.wait();
        }
        EXPECT_EQ(tasks.seen().started.size(), 20U);
        EXPECT_EQ(tasks.seen().most_running, c.expected);
        EXPECT_LE(tasks.seen().threads.size(), c.expected);
        EXPECT_EQ(tasks.seen().shares, std::set<unsigned>{owners_share});
    }
    set_thread_share(0);
}

TEST(TaskQueue, StartsTasksInTheOrderHandedInTheFirstBeforeTheRest)
{
    Tasks tasks;
    TaskQueue queue({}, 1);
    queue.add(tasks.held(0));
    ASSERT_TRUE(tasks.wait_for_starts(1));
    for (int task = 1; task <= 3; ++task)
        queue.add(tasks.held(task));
    queue.add_first(tasks.held(9));
    tasks.open();
    queue.wait();
    EXPECT_EQ(tasks.seen().started, (std::vector<int>{0, 9, 1, 2, 3}));
}

// The first failure is the error the owner gets, wherever it waits; the tasks after it
// do not start, and those still running are told to stop.
TEST(TaskQueue, TheFirstFailureStopsTheRestAndIsThrownWhereTheOwnerWaits)
{
    // All handed in before the owner waits, or each once there is room for it.
    for (const std::size_t room : {0, 2}) {
        SCOPED_TRACE(room);
        std::vector<int> ran;
        TaskQueue queue({}, 1);
        try {
            for (int task = 0; task < 10; ++task) {
                if (room != 0) queue.wait_for_room(room);
                queue.add([&ran, task](std::stop_token) {
                    ran.push_back(task);
                    if (task == 3 || task == 7) throw std::runtime_error("failed at " + std::to_string(task));
                });
            }
            queue.wait();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "failed at 3");
        }
        EXPECT_THROW(queue.rethrow_failure(), std::runtime_error);
        EXPECT_TRUE(queue.stop_token().stop_requested());
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    }
}

// A stop of the job stops the task running, starts none of those waiting, and drops the
// ones handed in afterwards.
TEST(TaskQueue, AStopDropsTheTasksNotYetStarted)
{
    std::stop_source job;
    std::vector<int> ran;
    bool running_task_told = false;
    TaskQueue queue(job.get_token(), 1);
    for (int task = 0; task < 10; ++task)
        queue.add([&, task](std::stop_token stop) {
            ran.push_back(task);
            if (task != 2) return;
            job.request_stop();
            running_task_told = stop.stop_requested();
        });
    queue.wait();
    queue.add([&ran](std::stop_token) { ran.push_back(99); });
    queue.wait();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(running_task_told);
    EXPECT_NO_THROW(queue.rethrow_failure());
}

// Going, the queue drops what waits, tells what runs to stop, and waits for it to end.
TEST(TaskQueue, GoingItDropsWhatWaitsAndWaitsForWhatRuns)
{
    Tasks tasks;
    std::future<int> dropped;
    {
        TaskQueue queue({}, 1);
        queue.add(tasks.held(0));
        ASSERT_TRUE(tasks.wait_for_starts(1));
        queue.add(tasks.held(1));
        dropped = queue.submit([] { return 1; });
    }
    EXPECT_EQ(tasks.seen().told_to_stop, 1U);
    EXPECT_EQ(tasks.seen().started, std::vector<int>{0});
    EXPECT_THROW(dropped.get(), std::future_error);
}

// A submitted task's failure is its answer's: it neither stops the others nor reaches
// the owner's wait.
TEST(TaskQueue, ASubmittedTaskAnswersWithItsResultOrItsFailure)
{
    TaskQueue queue({}, 2);
    std::vector<std::future<int>> answers;
    for (int task = 0; task < 6; ++task)
        answers.push_back(queue.submit([task] {
            if (task == 1) throw std::runtime_error("one");
            return task * 10;
        }));
    EXPECT_NO_THROW(queue.wait());
    EXPECT_THROW(answers[1].get(), std::runtime_error);
    for (int task : {0, 2, 3, 4, 5})
        EXPECT_EQ(answers[static_cast<std::size_t>(task)].get(), task * 10);
}

// The owner that waits for room never has more tasks in hand than the room, and hears of
// each task that ends.
TEST(TaskQueue, WaitingForRoomKeepsTheTasksInHandWithinIt)
{
    for (const std::size_t room : {2, 3}) {
        SCOPED_TRACE(room);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t in_hand = 0;
        std::size_t most_in_hand = 0;
        bool all_in_hand = false;
        std::vector<std::size_t> heard;
        TaskQueue queue({}, 4);
        for (int task = 0; task < 12; ++task) {
            queue.wait_for_room(room, [&heard](std::size_t ended) { heard.push_back(ended); });
            {
                const std::scoped_lock lock(mutex);
                most_in_hand = std::max(most_in_hand, ++in_hand);
            }
            // Each task holds until the room is full, so an owner that did not wait would
            // have more in hand.
            queue.add([&, room](std::stop_token) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, testing::kEventLimit, [&] { return in_hand >= room || all_in_hand; });
                --in_hand;
                changed.notify_all();
            });
            changed.notify_all();
        }
        {
            const std::scoped_lock lock(mutex);
            all_in_hand = true;
        }
        changed.notify_all();
        queue.wait([&heard](std::size_t ended) { heard.push_back(ended); });
        EXPECT_EQ(most_in_hand, room);
        // The owner waited each time the room was full.
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(std::ranges::is_sorted(heard));
        EXPECT_LE(heard.back(), 12U);
    }
}

// A share that grows while tasks run lets the next task start beside them; one that
// shrinks holds the next tasks until fewer run than it now allows, on the threads the
// queue already has.
TEST(TaskQueue, FollowsTheShareAsItChangesFromTheNextTaskOn)
{
    set_thread_share(2);
    Tasks grown;
    Tasks shrunk;
    {
        TaskQueue queue;
        queue.add(grown.held(0));
        queue.add(grown.held(1));
        ASSERT_TRUE(grown.wait_for_starts(2));
        queue.add(grown.held(2));
        EXPECT_EQ(grown.seen().started.size(), 2U);
        set_thread_share(3);
        queue.add(grown.held(3));
        EXPECT_TRUE(grown.wait_for_starts(3));
        EXPECT_EQ(grown.seen().started, (std::vector<int>{0, 1, 2}));
        grown.open();
        queue.wait();

        set_thread_share(1);
        for (int task = 0; task < 3; ++task)
            queue.add(shrunk.held(task));
        ASSERT_TRUE(shrunk.wait_for_starts(1));
        EXPECT_EQ(shrunk.seen().started.size(), 1U);
        shrunk.open();
        queue.wait();
    }
    EXPECT_EQ(grown.seen().most_running, 3U);
    EXPECT_EQ(shrunk.seen().most_running, 1U);
    EXPECT_EQ(shrunk.seen().started, (std::vector<int>{0, 1, 2}));
    set_thread_share(0);
}

// An owner that works beside the tasks is one of the share: while it works they take one
// thread fewer (none of a share of one), and while it waits on the queue, for an answer
// or for every task, one of them takes its place.
TEST(TaskQueue, AnOwnerThatWorksBesideTheTasksIsCountedInTheShare)
{
    struct Case {
        const char* name;
        unsigned share;
        std::size_t while_working;
    };
    for (const Case& c : {Case{"share of one", 1, 0}, Case{"share of three", 3, 2}}) {
        SCOPED_TRACE(c.name);
        const ThreadShareHere here(c.share);
        Tasks tasks;
        TaskQueue queue({}, TaskQueue::Threads{.owner_works = true});
        for (int task = 0; task < 6; ++task)
            queue.add(tasks.held(task, c.share));
        if (c.while_working > 0) ASSERT_TRUE(tasks.wait_for_starts(c.while_working));
        // Time for a task beyond them to start, were the queue to start one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(tasks.seen().started.size(), c.while_working);
        std::future<int> answer = queue.submit([] { return 7; });
        EXPECT_EQ(queue.wait_for(answer), 7);
        queue.wait();
        EXPECT_EQ(tasks.seen().started.size(), 6U);
        EXPECT_EQ(tasks.seen().most_running, c.share);
    }
}

// The threads the tasks may take can be worked out from the share as it is now.
TEST(TaskQueue, TakesThePartOfTheShareItIsGiven)
{
    const ThreadShareHere here(4);
    Tasks tasks;
    TaskQueue queue({}, TaskQueue::Threads{.of_share = [](unsigned share) { return std::size_t{share} / 2; }});
    for (int task = 0; task < 6; ++task)
        queue.add(tasks.held(task, 2));
    queue.wait();
    EXPECT_EQ(tasks.seen().most_running, 2U);
}

} // namespace
} // namespace ruvo
