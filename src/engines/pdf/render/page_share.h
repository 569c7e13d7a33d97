#pragma once
// The pages one of several processes draws when they share one document between them.

#include <cstdint>

#include "jobs/page_share.h"

namespace ruvo
{

// Pages `first` to before `end`, counted from 0.
struct PageRun {
    int first = 0;
    int end = 0;
};

// The share's run of a document of `page_count` pages; some shares hold none when there are
// fewer pages than parts.
inline PageRun page_run(int page_count, PageShare share)
{
    const auto start = [&](std::uint32_t part) {
        return static_cast<int>(std::int64_t{page_count} * part / (share.parts == 0 ? 1 : share.parts));
    };
    return {start(share.part), start(share.part + 1)};
}

} // namespace ruvo
