/*
 * Checks that a budget hands out no more than its total: a share that does not fit waits on its
 * own thread until enough comes back or its stop token fires.
 */
#include "runtime/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stop_token>

#include "support/waits.h"

namespace ruvo
{
namespace
{

TEST(MemoryBudget, AShareWaitsUntilTheOthersGiveEnoughBack)
{
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.take(60, {}));
    ASSERT_TRUE(budget.take(40, {}));
    std::atomic<bool> taken = false;
    auto waiter = std::async(std::launch::async, [&] {
        const bool ok = budget.take(70, {});
        taken = true;
        return ok;
    });
    // Only 40 of the 100 are free now, too few for 70. The next 60 make it 100, and the wait ends.
    budget.give_back(40);
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(taken);
    budget.give_back(60);
    ASSERT_EQ(waiter.wait_for(testing::kEventLimit), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(MemoryBudget, AStopEndsTheWaitWithoutTakingAnything)
{
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.take(100, {}));
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return budget.take(1, stop.get_token()); });
    stop.request_stop();
    ASSERT_EQ(waiter.wait_for(testing::kEventLimit), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    // Had the stopped wait kept its 1, only 99 would be free and the full 100 would not fit.
    budget.give_back(100);
    EXPECT_TRUE(budget.take(100, {}));
}

} // namespace
} // namespace ruvo
