#pragma once
// How many processors this program may use: those its affinity mask lets it run on
// (taskset, a container's cpuset), no more than its cgroup's CPU quota allows. Every
// plan of parallel work (pools, parallel jobs, worker and thread counts) starts from it,
// never from the machine's count.

#include <filesystem>
#include <optional>
#include <string_view>

namespace ruvo
{

// The processors the calling thread may use now, at least 1.
unsigned usable_processors();

// The processors a cgroup v2 "cpu.max" text allows ("200000 100000" → 2, rounded up;
// "max 100000" → nothing: no quota).
std::optional<unsigned> cpu_quota_processors(std::string_view cpu_max);

// The cgroup v2 path of a "/proc/self/cgroup" text (its "0::/path" line); nothing without one.
std::optional<std::filesystem::path> cgroup_v2_path(std::string_view proc_self_cgroup);

// The smallest quota set on the cgroup `group` (below the cgroup file system `root`) or
// on any of its parents; nothing when none sets one.
std::optional<unsigned> cgroup_quota_processors(const std::filesystem::path& root, const std::filesystem::path& group);

} // namespace ruvo
