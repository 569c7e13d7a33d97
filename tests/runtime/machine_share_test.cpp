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
        EXPECT_EQ(alone->processors(), 8U) << parallel_jobs;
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

// The running jobs' processors follow the jobs running: an equal part each (never below
// one, the first to start taking what is left over), re-sized as each starts and ends, so
// that a job alone has them all. Jobs queued together split them from the first on, for
// as many of them as run at once.
TEST(MachineShares, TheRunningJobsProcessorsFollowTheJobsRunning)
{
    // A job starting with the jobs in hand then (0: it ends the running job at that place
    // in start order instead), and every running job's processors after it, in start order.
    struct Step {
        std::size_t in_hand;
        std::size_t ends = 0;
        std::vector<unsigned> running;
    };
    const struct {
        unsigned processors;
        std::size_t parallel_jobs;
        std::vector<Step> steps;
    } cases[] = {
        {8,
         4,
         {{4, 0, {2}},
          {4, 0, {2, 2}},
          {4, 0, {2, 2, 2}},
          {4, 0, {2, 2, 2, 2}},
          {0, 1, {3, 3, 2}},
          {0, 1, {4, 4}},
          {0, 1, {8}}}},
        {8, 4, {{1, 0, {8}}, {2, 0, {4, 4}}, {0, 2, {8}}}},
        {8, 3, {{1, 0, {8}}, {1, 0, {4, 4}}, {1, 0, {3, 3, 2}}, {0, 1, {4, 4}}}},
        {8, 2, {{4, 0, {4}}, {4, 0, {4, 4}}, {0, 1, {8}}}},
        {8, 16, {{3, 0, {3}}, {3, 0, {3, 3}}, {3, 0, {3, 3, 2}}}},
        {2, 4, {{4, 0, {1}}, {4, 0, {1, 1}}, {4, 0, {1, 1, 1}}, {0, 3, {1, 1}}, {0, 1, {2}}}},
        {8, 1, {{1, 0, {8}}, {1, 0, {4, 4}}, {0, 1, {8}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " processors, " + std::to_string(c.parallel_jobs) + " at once");
        MachineShares shares;
        std::vector<std::shared_ptr<const JobShare>> running;
        for (std::size_t at = 0; at < c.steps.size(); ++at) {
            const Step& step = c.steps[at];
            if (step.ends != 0) {
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(step.ends - 1));
            } else {
                running.push_back(shares.start_job({0, c.processors}, c.parallel_jobs, step.in_hand));
            }
            std::vector<unsigned> each;
            for (const auto& job : running)
                each.push_back(job->processors());
            EXPECT_EQ(each, step.running) << "step " << at;
        }
    }
}

// Whoever asked is told each new count of a job's processors, and no longer once its
// answer is dropped.
TEST(MachineShares, AJobsHoldersAreToldWhenItsProcessorsAreResized)
{
    MachineShares shares;
    const auto first = shares.start_job({0, 8}, 4);
    std::vector<unsigned> told;
    auto watching = first->on_resize([&](unsigned processors) { told.push_back(processors); });
    auto second = shares.start_job({0, 8}, 4);
    second.reset();
    watching.reset();
    shares.start_job({0, 8}, 4);
    EXPECT_EQ(told, (std::vector<unsigned>{4, 8}));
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

// A reading is no job of the queue: it takes its memory as a job would and holds it while
// it runs, and of the processors every one when no job runs, else an equal part for the
// jobs running and itself; the running jobs keep theirs, and are told nothing.
TEST(MachineShares, AReadingTakesItsShareWithoutResizingTheRunningJobs)
{
    MachineShares shares;
    const MachineBudget budget{12 * kGiB, 8};
    {
        const auto alone = shares.start_reading(budget, 4);
        EXPECT_EQ(alone->bytes, 12 * kGiB);
        EXPECT_EQ(alone->processors(), 8U);
        const auto beside = shares.start_job(budget, 4);
        EXPECT_EQ(beside->bytes, 3 * kGiB);
        EXPECT_EQ(beside->processors(), 8U);
    }

    // What the reading held is there for the next job.
    const auto first = shares.start_job(budget, 4);
    EXPECT_EQ(first->bytes, 12 * kGiB);
    const auto second = shares.start_job(budget, 4);
    std::vector<unsigned> told;
    const auto watching_first = first->on_resize([&](unsigned processors) { told.push_back(processors); });
    const auto watching_second = second->on_resize([&](unsigned processors) { told.push_back(processors); });
    auto reading = shares.start_reading(budget, 4);
    EXPECT_EQ(reading->bytes, 3 * kGiB);
    EXPECT_TRUE(reading->beside_others);
    EXPECT_EQ(reading->processors(), 2U);
    EXPECT_EQ(first->processors(), 4U);
    EXPECT_EQ(second->processors(), 4U);
    reading.reset();
    EXPECT_EQ(first->processors(), 4U);
    EXPECT_EQ(second->processors(), 4U);
    EXPECT_EQ(told, std::vector<unsigned>{});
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
    EXPECT_EQ(alone->processors(), usable_processors());
    const testing::ScopedEnv sixty_four_gigabytes("RUVO_MACHINE_MEMORY", std::to_string(64 * kGiB));
    EXPECT_EQ(picture_decode_budget(), 8 * kGiB);
}

} // namespace
} // namespace ruvo
