/*
 * Finds how many processors the calling thread may use as the smaller of two limits: its affinity
 * mask, asked of the kernel, and the CPU quota of its cgroup, read from text files. The parsing
 * steps answer nothing for text they cannot read, so a missing file or an odd line drops that
 * limit instead of failing. The last function joins the two and keeps the answer at 1 or more.
 */
#include "runtime/processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

std::string file_text(const fs::path& path)
{
    // A file that cannot be opened gives an empty text, which the parsers below take as no limit.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<unsigned long long> number(std::string_view text)
{
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number that fits, so "max", an empty text and "100 " all give
    // nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The processors in the calling thread's affinity mask; nothing when the system does not say.
std::optional<unsigned> affinity_processors()
{
    // The mask grows until it holds every processor the kernel knows of.
    for (std::size_t count = 1024; count <= 1024 * 64; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const int result = ::sched_getaffinity(0, size, set);
        const int usable = CPU_COUNT_S(size, set);
        CPU_FREE(set);
        if (result == 0) return usable > 0 ? std::optional<unsigned>(static_cast<unsigned>(usable)) : std::nullopt;
        // EINVAL means the mask is smaller than the kernel's, so the next round doubles it.
        if (errno != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<unsigned> own_cgroup_quota()
{
    const std::optional<fs::path> group = cgroup_v2_path(file_text("/proc/self/cgroup"));
    if (!group) return std::nullopt;
    return cgroup_quota_processors("/sys/fs/cgroup", *group);
}

} // namespace

std::optional<unsigned> cpu_quota_processors(std::string_view cpu_max)
{
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' '))
        cpu_max.remove_suffix(1);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<unsigned long long> quota = number(cpu_max.substr(0, space));
    const std::optional<unsigned long long> period = number(cpu_max.substr(space + 1));
    if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt; // "max", or nonsense
    // Rounded up: 150000 of 100000 gives 249999 / 100000 = 2, and 50000 gives 1.
    return static_cast<unsigned>(std::max<unsigned long long>(1, (*quota + *period - 1) / *period));
}

std::optional<fs::path> cgroup_v2_path(std::string_view proc_self_cgroup)
{
    while (!proc_self_cgroup.empty()) {
        const std::size_t end = proc_self_cgroup.find('\n');
        const std::string_view line = proc_self_cgroup.substr(0, end);
        if (line.starts_with("0::/")) return fs::path(line.substr(3));
        if (end == std::string_view::npos) break;
        proc_self_cgroup.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<unsigned> cgroup_quota_processors(const fs::path& root, const fs::path& group)
{
    // The leading slash is dropped below, since joining an absolute path to root would discard
    // root.
    std::optional<unsigned> smallest;
    // A parent's quota binds its children as much as their own does.
    for (fs::path at = group.relative_path();; at = at.parent_path()) {
        if (const auto quota = cpu_quota_processors(file_text(root / at / "cpu.max")))
            smallest = std::min(smallest.value_or(*quota), *quota);
        // The empty path is root itself, read before the loop ends: "/a/b" reads a/b, a, then
        // root.
        if (at.empty()) break;
    }
    return smallest;
}

unsigned usable_processors()
{
    // hardware_concurrency may answer 0, so the floor of 1 comes last.
    unsigned count = affinity_processors().value_or(std::thread::hardware_concurrency());
    if (const std::optional<unsigned> quota = own_cgroup_quota()) count = std::min(count, *quota);
    return std::max(count, 1u);
}

} // namespace ruvo
