#include "runtime/fan_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/processors.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

// The fan-out as the caller waits for it, and as it runs beside the caller.
enum class Way { CallerWaits, Beside };

void run(Way way, std::size_t count, const std::function<void(std::size_t)>& body, std::stop_token stop,
         std::size_t threads)
{
    if (way == Way::CallerWaits) return fan_out(count, body, std::move(stop), threads);
    FanOut beside(count, body, std::move(stop), threads);
    beside.wait();
}

class FanOutTest : public ::testing::TestWithParam<Way>
{
};

INSTANTIATE_TEST_SUITE_P(BothWays, FanOutTest, ::testing::Values(Way::CallerWaits, Way::Beside));

TEST_P(FanOutTest, RunsEveryIndexOnce)
{
    struct Case {
        std::size_t count;
        std::size_t threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 16}, Case{100, 1}, Case{1000, 8}, Case{7, 0}}) {
        SCOPED_TRACE(std::to_string(c.count) + " on " + std::to_string(c.threads));
        std::vector<std::atomic<int>> runs(c.count);
        run(
            GetParam(), c.count, [&](std::size_t at) { ++runs.at(at); }, {}, c.threads);
        EXPECT_TRUE(std::ranges::all_of(runs, [](const std::atomic<int>& n) { return n == 1; }));
    }
}

// Threads that each wait for all the others: the fan-out is only done when it ran
// as many at once as it was asked for, and no body ever saw more.
TEST_P(FanOutTest, RunsAsManyThreadsAsAskedAndNoMore)
{
    for (const std::size_t threads : {1, 3, 6}) {
        SCOPED_TRACE(threads);
        std::mutex lock;
        std::condition_variable all_in;
        std::size_t arrived = 0;
        std::size_t running = 0;
        std::size_t most_running = 0;
        std::set<std::thread::id> seen;
        bool met = true;
        run(
            GetParam(), threads * 20,
            [&](std::size_t at) {
                std::unique_lock held(lock);
                seen.insert(std::this_thread::get_id());
                most_running = std::max(most_running, ++running);
                // The first `threads` bodies meet; the rest only count.
                if (at < threads && ++arrived < threads) {
                    met = all_in.wait_for(held, testing::kEventLimit, [&] { return arrived == threads; }) && met;
                } else {
                    all_in.notify_all();
                }
                --running;
            },
            {}, threads);
        EXPECT_TRUE(met);
        EXPECT_EQ(most_running, threads);
        EXPECT_LE(seen.size(), threads);
    }
}

TEST_P(FanOutTest, StartsNoIndexOnceStopped)
{
    std::stop_source stop;
    std::vector<std::size_t> ran;
    run(
        GetParam(), 100,
        [&](std::size_t at) {
            ran.push_back(at);
            if (at == 10) stop.request_stop();
        },
        stop.get_token(), 1);
    EXPECT_EQ(ran.size(), 11U);
    EXPECT_EQ(ran.back(), 10U);

    ran.clear();
    run(
        GetParam(), 100, [&](std::size_t at) { ran.push_back(at); }, stop.get_token(), 4);
    EXPECT_TRUE(ran.empty());
}

TEST_P(FanOutTest, KeepsTheFirstErrorAndStartsNothingAfterIt)
{
    std::vector<std::size_t> ran;
    const auto fail_at_3_and_7 = [&](std::size_t at) {
        ran.push_back(at);
        if (at == 3 || at == 7) throw std::runtime_error("failed at " + std::to_string(at));
    };
    try {
        run(GetParam(), 10, fail_at_3_and_7, {}, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed at 3");
    }
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// The error comes back only once every body still running has ended, never while one
// still uses what the caller is about to drop.
TEST_P(FanOutTest, AnErrorWaitsForTheOtherBodiesToEnd)
{
    std::atomic<int> running{0};
    std::atomic<int> after_return{-1};
    try {
        run(
            GetParam(), 200,
            [&](std::size_t at) {
                ++running;
                if (at == 5) {
                    --running;
                    throw std::runtime_error("five");
                }
                std::this_thread::yield();
                --running;
            },
            {}, 4);
    } catch (const std::runtime_error& error) {
        after_return = running.load();
        EXPECT_STREQ(error.what(), "five");
    }
    EXPECT_EQ(after_return, 0);
}

TEST(FanOutBeside, TheCallerGoesOnWhileItRuns)
{
    std::mutex lock;
    std::condition_variable changed;
    bool caller_went_on = false;
    bool body_saw_it = false;
    FanOut beside(
        1,
        [&](std::size_t) {
            std::unique_lock held(lock);
            body_saw_it = changed.wait_for(held, testing::kEventLimit, [&] { return caller_went_on; });
        },
        {}, 1);
    {
        const std::lock_guard held(lock);
        caller_went_on = true;
    }
    changed.notify_all();
    beside.wait();
    EXPECT_TRUE(body_saw_it);
}

TEST(ThreadShare, IsEveryUsableProcessorUnlessSet)
{
    const unsigned usable = usable_processors();
    EXPECT_EQ(thread_share(), usable);
    set_thread_share(3);
    EXPECT_EQ(thread_share(), 3U);
    set_thread_share(0); // back to every usable processor
    EXPECT_EQ(thread_share(), usable);
}

// A job's share on one thread is the share of the steps its fan-outs start, at any depth,
// both ways; the program's other threads, and the thread once the job has ended, keep the
// process's share.
TEST(ThreadShare, AJobsShareHereHoldsOnItsThreadAndTheThreadsItsFanOutsStart)
{
    set_thread_share(5);
    for (const Way way : {Way::CallerWaits, Way::Beside}) {
        std::mutex lock;
        std::vector<unsigned> seen;
        unsigned elsewhere = 0;
        {
            const ThreadShareHere job(2);
            std::jthread([&] { elsewhere = thread_share(); }).join();
            run(
                way, 4,
                [&](std::size_t) {
                    fan_out(
                        2,
                        [&](std::size_t) {
                            const std::lock_guard held(lock);
                            seen.push_back(thread_share());
                        },
                        {}, 2);
                },
                {}, 4);
        }
        EXPECT_EQ(seen, std::vector<unsigned>(8, 2));
        EXPECT_EQ(elsewhere, 5U);
        EXPECT_EQ(thread_share(), 5U);
    }
    set_thread_share(0);
}

} // namespace
} // namespace ruvo
