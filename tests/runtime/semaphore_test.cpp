/*
 * Checks the order in which a semaphore serves its waiters and what a stop does to them. Each
 * request carries two callbacks, one for the grant and one for the cancellation, and both write to
 * one log, so the log shows which ran and in what order. The callbacks have run by the time the
 * acquire, release or stop that causes them returns, so the tests need no waiting.
 */
#include "runtime/semaphore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo
{
namespace
{

struct Log {
    std::vector<std::string> entries;
    std::function<void()> note(std::string what)
    {
        // The callback keeps a pointer to this log, so the log must stay in place for as long as a
        // callback may run.
        return [this, what] { entries.push_back(what); };
    }
};

TEST(FifoSemaphore, ServesWaitersInOrderAndAWholeRequestBeforeLaterOnes)
{
    auto semaphore = FifoSemaphore::create(0);
    Log log;
    auto a = semaphore->acquire(1, {}, log.note("a"), log.note("a cancelled"));
    auto b = semaphore->acquire(2, {}, log.note("b"), log.note("b cancelled"));
    auto c = semaphore->acquire(1, {}, log.note("c"), log.note("c cancelled"));

    semaphore->release(1);
    EXPECT_EQ(log.entries, std::vector<std::string>({"a"}));
    semaphore->release(1); // b needs two; c waits behind it although one would do
    EXPECT_EQ(log.entries, std::vector<std::string>({"a"}));
    semaphore->release(1);
    EXPECT_EQ(log.entries, std::vector<std::string>({"a", "b"}));
    semaphore->release(1);
    EXPECT_EQ(log.entries, std::vector<std::string>({"a", "b", "c"}));
    EXPECT_EQ(semaphore->available(), 0U);
}

TEST(FifoSemaphore, AStopWithdrawsTheRequestAndLetsThoseBehindIt)
{
    auto semaphore = FifoSemaphore::create(1);
    Log log;
    std::stop_source stop_big;
    auto big = semaphore->acquire(3, stop_big.get_token(), log.note("big"), log.note("big cancelled"));
    // One unit is free and would be enough, but the larger request ahead holds this one back.
    auto small = semaphore->acquire(1, {}, log.note("small"), log.note("small cancelled"));
    EXPECT_TRUE(log.entries.empty());

    stop_big.request_stop();
    EXPECT_EQ(log.entries, std::vector<std::string>({"big cancelled", "small"}));
    // The earlier unit went to "small", so all 5 stay free. A request for 3 still in the queue
    // would have left 2.
    semaphore->release(5);
    EXPECT_EQ(log.entries.size(), 2U); // neither callback runs twice
    EXPECT_EQ(semaphore->available(), 5U);
}

TEST(FifoSemaphore, AStopAfterTheGrantChangesNothing)
{
    auto semaphore = FifoSemaphore::create(1);
    Log log;
    std::stop_source stop;
    auto wait = semaphore->acquire(1, stop.get_token(), log.note("granted"), log.note("cancelled"));
    stop.request_stop();
    EXPECT_EQ(log.entries, std::vector<std::string>({"granted"}));
}

TEST(FifoSemaphore, AnAlreadyStoppedRequestIsCancelledAtOnce)
{
    auto semaphore = FifoSemaphore::create(1);
    Log log;
    std::stop_source stop;
    stop.request_stop();
    auto wait = semaphore->acquire(1, stop.get_token(), log.note("granted"), log.note("cancelled"));
    EXPECT_EQ(log.entries, std::vector<std::string>({"cancelled"}));
    // The free unit was not spent on the cancelled request.
    EXPECT_EQ(semaphore->available(), 1U);
}

} // namespace
} // namespace ruvo
