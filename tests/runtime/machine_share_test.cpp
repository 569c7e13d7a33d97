#include "runtime/machine_share.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/processes.h"

namespace ruvo
{
namespace
{

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A job that starts alone has the whole budget, whatever the number of jobs the queue
// runs at once: on a machine of 8 GB, 6 GB for any setting.
TEST(JobMemoryShares, AJobThatStartsAloneHasTheWholeBudgetAtEverySetting)
{
    JobMemoryShares shares;
    for (std::size_t parallel_jobs = 1; parallel_jobs <= 16; ++parallel_jobs) {
        const auto alone = shares.start_job(6 * kGiB, parallel_jobs);
        EXPECT_EQ(alone->bytes, 6 * kGiB) << parallel_jobs;
        EXPECT_FALSE(alone->beside_others) << parallel_jobs;
    }
}

// Each job that starts beside others has what they leave, never less than its equal
// share; what an ended job held is there for the next.
TEST(JobMemoryShares, AJobThatStartsBesideOthersHasWhatTheyLeaveOrItsEqualShare)
{
    JobMemoryShares shares;
    auto first = shares.start_job(12 * kGiB, 4);
    const auto second = shares.start_job(12 * kGiB, 4);
    EXPECT_EQ(first->bytes, 12 * kGiB);
    EXPECT_EQ(second->bytes, 3 * kGiB);
    EXPECT_TRUE(second->beside_others);
    first.reset();
    const auto third = shares.start_job(12 * kGiB, 4);
    EXPECT_EQ(third->bytes, 9 * kGiB);
    EXPECT_TRUE(third->beside_others);
    const auto fourth = shares.start_job(12 * kGiB, 4);
    EXPECT_EQ(fourth->bytes, 3 * kGiB);
}

// A job's workers split its share, each at least 1 GiB; a machine that does not tell its
// memory sets no limit.
TEST(JobMemoryShares, AJobsWorkersSplitItsShare)
{
    JobMemoryShares shares;
    const auto job = shares.start_job(12 * kGiB, 2);
    EXPECT_EQ(job->worker_limit(1), 12 * kGiB);
    EXPECT_EQ(job->worker_limit(4), 3 * kGiB);
    EXPECT_EQ(job->worker_limit(24), kGiB);
    const auto unknown = shares.start_job(0, 2);
    EXPECT_EQ(unknown->bytes, std::nullopt);
    EXPECT_EQ(unknown->worker_limit(1), std::nullopt);
    EXPECT_FALSE(unknown->beside_others);
}

// RUVO_MACHINE_MEMORY stands in for the machine's memory, and the budget and the equal
// shares follow it.
TEST(MachineMemory, AStandInMemoryGivesTheBudgetOfThatMachine)
{
    const testing::ScopedEnv eight_gigabytes("RUVO_MACHINE_MEMORY", std::to_string(8 * kGiB));
    EXPECT_EQ(machine_memory(), 8 * kGiB);
    EXPECT_EQ(jobs_memory_budget(), 6 * kGiB);
    EXPECT_EQ(memory_share(2), 3 * kGiB);
    EXPECT_EQ(memory_share(16), kGiB);
    EXPECT_EQ(start_job_memory(6)->bytes, 6 * kGiB);
}

} // namespace
} // namespace ruvo
