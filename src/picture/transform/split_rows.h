#pragma once
// Shares the rows of one pass among threads when the pass is big enough to pay for
// starting them.

#include <cstdint>
#include <functional>

namespace ruvo
{

// Calls body(begin, end) over disjoint ranges that together cover [0, rows), on up to
// this process's share of the processors (thread_share()), fewer when `work`
// (multiply-adds, say) is small. Returns when every range is done; an exception from a
// range is rethrown here.
void split_rows(std::uint32_t rows, std::uint64_t work, const std::function<void(std::uint32_t, std::uint32_t)>& body);

} // namespace ruvo
