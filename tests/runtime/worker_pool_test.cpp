/*
 * Checks that a pool made with (1, 4) starts a second task while the first is blocked, and that a
 * task's exception costs the pool none of the tasks queued after it.
 */
#include "runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "support/waits.h"

namespace ruvo
{
namespace
{

TEST(WorkerPool, ATaskThatBlocksDoesNotHoldUpTheNextOne)
{
    WorkerPool pool(1, 4);
    std::promise<void> release;
    std::promise<void> second_ran;
    pool.spawn([gate = release.get_future().share()] { gate.wait(); });
    pool.spawn([&] { second_ran.set_value(); });
    EXPECT_EQ(second_ran.get_future().wait_for(testing::kEventLimit), std::future_status::ready);
    release.set_value();
}

TEST(WorkerPool, AThrowingTaskEndsOnlyItselfAndTheDestructorRunsWhatIsQueued)
{
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1, 1);
        pool.spawn([] { throw std::runtime_error("expected in this test"); });
        for (int i = 0; i < 50; ++i)
            pool.spawn([&] { ++ran; });
    }
    // Read only after the scope above has closed, since the pool's destructor is what guarantees
    // the queued tasks have run.
    EXPECT_EQ(ran.load(), 50);
}

} // namespace
} // namespace ruvo
