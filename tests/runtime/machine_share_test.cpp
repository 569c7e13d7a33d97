#include "runtime/machine_share.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/processors.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

MachineBudget memory_of(std::uint64_t bytes)
{
    return {bytes, 8};
}

// A job that starts alone has the whole machine, whatever the number of jobs the queue
// runs at once: on a machine of 8 GB and 8 processors, 6 GB and 8 processors for any
// setting.
TEST(MachineShares, AJobThatStartsAloneHasTheWholeMachineAtEverySetting)
{
    MachineShares shares;
    for (std::size_t parallel_jobs = 1; parallel_jobs <= 16; ++parallel_jobs) {
        const auto alone = shares.start_job({6 * kGiB, 8}, parallel_jobs);
        EXPECT_EQ(alone->bytes, 6 * kGiB) << parallel_jobs;
        EXPECT_EQ(alone->processors, 8U) << parallel_jobs;
        EXPECT_EQ(alone->worker_threads(1), 8U) << parallel_jobs;
        EXPECT_FALSE(alone->beside_others) << parallel_jobs;
    }
}

// Each job that starts beside others has what they leave, never less than its equal
// share; what an ended job held is there for the next.
TEST(MachineShares, AJobThatStartsBesideOthersHasWhatTheyLeaveOrItsEqualShare)
{
    MachineShares shares;
    auto first = shares.start_job(memory_of(12 * kGiB), 4);
    const auto second = shares.start_job(memory_of(12 * kGiB), 4);
    EXPECT_EQ(first->bytes, 12 * kGiB);
    EXPECT_EQ(second->bytes, 3 * kGiB);
    EXPECT_TRUE(second->beside_others);
    first.reset();
    const auto third = shares.start_job(memory_of(12 * kGiB), 4);
    EXPECT_EQ(third->bytes, 9 * kGiB);
    EXPECT_TRUE(third->beside_others);
    const auto fourth = shares.start_job(memory_of(12 * kGiB), 4);
    EXPECT_EQ(fourth->bytes, 3 * kGiB);
}

// The processors go as the memory goes: jobs that start together hold no more than the
// processors between them, but for the equal share each is never below; what an ended
// job held is there for the next.
TEST(MachineShares, JobsStartedTogetherHoldTheProcessorsButForTheirEqualShares)
{
    const struct {
        unsigned processors;
        std::size_t parallel_jobs;
        std::vector<unsigned> each;
        unsigned once_the_first_ends;
    } cases[] = {
        {8, 4, {8, 2, 2, 2}, 2}, {8, 4, {8, 2}, 6},    {2, 4, {2, 1, 1, 1}, 1},
        {8, 1, {8, 8}, 8},       {1, 4, {1, 1, 1}, 1}, {6, 4, {6, 1, 1}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " processors, " + std::to_string(c.parallel_jobs) + " at once");
        MachineShares shares;
        std::vector<std::shared_ptr<const JobShare>> running;
        for (const unsigned expected : c.each) {
            running.push_back(shares.start_job({0, c.processors}, c.parallel_jobs));
            EXPECT_EQ(running.back()->processors, expected);
        }
        running.erase(running.begin());
        EXPECT_EQ(shares.start_job({0, c.processors}, c.parallel_jobs)->processors, c.once_the_first_ends);
    }
}

// Jobs queued together (files added at once) split the processors from the first on,
// each at most an equal share for as many of them as run at once, so that between them
// they hold no more than there are; a job alone still takes every processor.
TEST(MachineShares, JobsQueuedTogetherSplitTheProcessorsFromTheFirst)
{
    const struct {
        unsigned processors;
        std::size_t parallel_jobs;
        std::size_t in_hand;
        std::vector<unsigned> each;
    } cases[] = {
        {8, 4, 4, {2, 2, 2, 2}}, {8, 6, 4, {2, 2, 2, 2}}, {8, 2, 4, {4, 4}},
        {2, 2, 2, {1, 1}},       {8, 4, 1, {8}},          {8, 16, 3, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in_hand) + " in hand, " + std::to_string(c.parallel_jobs) + " at once");
        MachineShares shares;
        std::vector<std::shared_ptr<const JobShare>> running;
        for (const unsigned expected : c.each) {
            running.push_back(shares.start_job({0, c.processors}, c.parallel_jobs, c.in_hand));
            EXPECT_EQ(running.back()->processors, expected);
        }
    }
}

// Memory held beside the jobs (an office conversion's worker limit) is left out of what a
// job that starts meanwhile is handed, down to its equal share; given back, it is there
// for the next.
TEST(MachineShares, MemoryHeldBesideTheJobsIsLeftOutOfTheirShares)
{
    const struct {
        std::uint64_t held;
        std::uint64_t job;
    } cases[] = {{0, 12 * kGiB}, {4 * kGiB, 8 * kGiB}, {10 * kGiB, 3 * kGiB}, {24 * kGiB, 3 * kGiB}};
    for (const auto& c : cases) {
        MachineShares shares;
        auto held = shares.hold_memory(c.held);
        EXPECT_EQ(shares.start_job(memory_of(12 * kGiB), 4)->bytes, c.job) << c.held;
        held.reset();
        EXPECT_EQ(shares.start_job(memory_of(12 * kGiB), 4)->bytes, 12 * kGiB) << c.held;
    }
}

// A job's workers split its share, each at least 1 GiB and 1 thread; a machine that does
// not tell its memory sets no limit.
TEST(MachineShares, AJobsWorkersSplitItsShare)
{
    MachineShares shares;
    const auto job = shares.start_job({12 * kGiB, 8}, 2);
    EXPECT_EQ(job->worker_limit(1), 12 * kGiB);
    EXPECT_EQ(job->worker_limit(4), 3 * kGiB);
    EXPECT_EQ(job->worker_limit(24), kGiB);
    EXPECT_EQ(job->worker_threads(1), 8U);
    EXPECT_EQ(job->worker_threads(3), 2U);
    EXPECT_EQ(job->worker_threads(0), 8U);
    EXPECT_EQ(job->worker_threads(24), 1U);
    const auto unknown = shares.start_job({0, 8}, 2);
    EXPECT_EQ(unknown->bytes, std::nullopt);
    EXPECT_EQ(unknown->worker_limit(1), std::nullopt);
    EXPECT_FALSE(unknown->beside_others);
}

// RUVO_MACHINE_MEMORY stands in for the machine's memory, and the budget and the equal
// shares follow it; the processors are those the program may use.
TEST(MachineMemory, AStandInMemoryGivesTheBudgetOfThatMachine)
{
    const testing::ScopedEnv eight_gigabytes("RUVO_MACHINE_MEMORY", std::to_string(8 * kGiB));
    EXPECT_EQ(machine_memory(), 8 * kGiB);
    EXPECT_EQ(jobs_memory_budget(), 6 * kGiB);
    EXPECT_EQ(memory_share(2), 3 * kGiB);
    EXPECT_EQ(memory_share(16), kGiB);
    EXPECT_EQ(picture_decode_budget(), kGiB);
    const auto alone = start_job_share(6);
    EXPECT_EQ(alone->bytes, 6 * kGiB);
    EXPECT_EQ(alone->processors, usable_processors());
    const testing::ScopedEnv sixty_four_gigabytes("RUVO_MACHINE_MEMORY", std::to_string(64 * kGiB));
    EXPECT_EQ(picture_decode_budget(), 8 * kGiB);
}

} // namespace
} // namespace ruvo
