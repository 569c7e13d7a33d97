#include "picture/transform/split_rows.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/processors.h"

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
    const std::uint64_t hardware = usable_processors();
    const auto threads =
        static_cast<std::uint32_t>(std::min({hardware, std::uint64_t{rows}, work / kWorkPerThread + 1}));
    if (threads <= 1) {
        if (rows > 0) body(0, rows);
        return;
    }
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto run = [&](std::uint32_t begin, std::uint32_t end) {
        try {
            body(begin, end);
        } catch (...) {
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        const auto range = [&](std::uint32_t t) {
            return static_cast<std::uint32_t>(std::uint64_t{rows} * t / threads);
        };
        for (std::uint32_t t = 1; t < threads; ++t)
            helpers.emplace_back(run, range(t), range(t + 1));
        run(0, range(1));
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace ruvo
