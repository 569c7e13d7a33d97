#include "picture/transform/split_rows.h"

#include <algorithm>

#include "runtime/fan_out.h"

namespace ruvo
{
namespace
{

// Below this much work per thread, starting a thread (tens of microseconds) costs more
// than it saves.
constexpr std::uint64_t kWorkPerThread = 2'000'000;

} // namespace

void split_rows(std::uint32_t rows, std::uint64_t work, const std::function<void(std::uint32_t, std::uint32_t)>& body)
{
    const std::uint64_t share = thread_share();
    const auto threads = static_cast<std::uint32_t>(std::min({share, std::uint64_t{rows}, work / kWorkPerThread + 1}));
    if (threads <= 1) {
        if (rows > 0) body(0, rows);
        return;
    }
    const auto range = [&](std::uint32_t t) { return static_cast<std::uint32_t>(std::uint64_t{rows} * t / threads); };
    fan_out(
        threads,
        [&](std::size_t t) {
            const auto at = static_cast<std::uint32_t>(t);
            body(range(at), range(at + 1));
        },
        {}, threads);
}

} // namespace ruvo
