#pragma once
// The pages one of several processes draws when they share one document between them.

#include <cstdint>

namespace ruvo
{

// Part `part` (from 0) of `parts` runs of consecutive pages, as equal as can be.
struct PageShare {
    std::uint32_t part = 0;
    std::uint32_t parts = 1;
};

} // namespace ruvo
