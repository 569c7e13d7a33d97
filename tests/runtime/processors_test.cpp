/*
 * Checks how the number of usable processors is worked out on Linux. The first tests feed in
 * cgroup text, then a made-up directory tree, so their results do not depend on the machine. The
 * last one changes the real affinity mask of a thread and compares the count with what the process
 * had before.
 */
#include "runtime/processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(CpuQuotaProcessors, ReadsCgroupCpuMax)
{
    // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, and 50000 / 100000 gives
    // 1. Text without two positive numbers gives no limit.
    const struct {
        const char* text;
        std::optional<unsigned> processors;
    } cases[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2u},      {"150000 100000", 2u},
        {"50000 100000\n", 1u},         {"400000 50000\n", 8u},       {"", std::nullopt},
        {"0 100000\n", std::nullopt},   {"100000 0\n", std::nullopt}, {"max\n", std::nullopt},
        {"-1 100000\n", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(cpu_quota_processors(test.text), test.processors) << test.text;
}

TEST(CgroupV2Path, TheUnifiedLineOnly)
{
    EXPECT_EQ(cgroup_v2_path("0::/user.slice/app.scope\n"), fs::path("/user.slice/app.scope"));
    EXPECT_EQ(cgroup_v2_path("4:memory:/job\n1:cpu:/\n0::/\n"), fs::path("/"));
    EXPECT_EQ(cgroup_v2_path("4:memory:/job\n1:cpu:/\n"), std::nullopt);
    EXPECT_EQ(cgroup_v2_path(""), std::nullopt);
}

TEST(CgroupQuotaProcessors, TheSmallestQuotaOfTheGroupAndItsParents)
{
    const ScratchDir root;
    root.write("cpu.max", "max 100000\n");
    root.write("a/cpu.max", "300000 100000\n");
    root.write("a/b/cpu.max", "max 100000\n");
    root.write("a/b/c/cpu.max", "500000 100000\n");
    root.write("free/cpu.max", "max 100000\n");
    // The group's own file allows 5, but its ancestor "a" allows only 3, and the smaller counts.
    // The "max" in between sets no limit.
    EXPECT_EQ(cgroup_quota_processors(root.path(), "/a/b/c"), 3u);
    EXPECT_EQ(cgroup_quota_processors(root.path(), "/a/b"), 3u);
    EXPECT_EQ(cgroup_quota_processors(root.path(), "/free"), std::nullopt);
    EXPECT_EQ(cgroup_quota_processors(root.path(), "/"), std::nullopt);
    EXPECT_EQ(cgroup_quota_processors(root.path(), "/gone"), std::nullopt);
}

// The count follows the affinity mask, as taskset sets it, not the machine.
TEST(UsableProcessors, FollowsTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    }
    const unsigned here = usable_processors(); // a cgroup quota may allow fewer than the mask
    EXPECT_LE(here, allowed.size());
    for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
        // A machine that allows one processor cannot try two, so that round is skipped.
        if (allowed.size() < wanted) continue;
        unsigned seen = 0;
        // A thread of its own, so that this one keeps its mask.
        std::thread pinned([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < wanted; ++i)
                CPU_SET(allowed[i], &some);
            // If the mask cannot be set, seen stays 0 and the comparison below fails.
            if (::sched_setaffinity(0, sizeof some, &some) == 0) seen = usable_processors();
        });
        pinned.join();
        // The quota still holds under the narrower mask: with a quota of 1, two allowed processors
        // still count as 1.
        EXPECT_EQ(seen, std::min<std::size_t>(wanted, here));
    }
}

} // namespace
} // namespace ruvo
