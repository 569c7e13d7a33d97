#pragma once
// The weight table of one resampling axis: for each output position, the run of source
// positions it reads and how much each counts. Computed once per axis, before any pixel
// is touched, so the pixel loops only multiply and add.

#include <cstdint>
#include <vector>

#include "picture/transform/resample.h"

namespace ruvo
{

// Weights of 8-bit passes are integers with this many fraction bits.
inline constexpr int kWeightBits = 14;

struct AxisWeights {
    // For output i: the first source position, and how many positions it reads.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    // Output i's weights start at i × stride (count[i] used, the rest 0), normalised to
    // a sum of exactly 1 (as doubles) and exactly 1 << kWeightBits (as integers).
    std::uint32_t stride = 0;
    std::vector<double> weights;
    std::vector<std::int32_t> fixed;
};

// The table for resampling `in` positions to `out` with `filter` (not Nearest, which
// picks positions without weights). Source pixel j covers [j, j + 1) and output pixel i
// covers [i × in / out, (i + 1) × in / out); the filter is widened by in / out when that
// is above 1. Positions past either end are left out, not folded back in.
AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, ResampleFilter filter);
// The same table for output positions [begin, end) only (entry 0 is output `begin`):
// for a window of a picture whose whole would be too large to make.
AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, ResampleFilter filter, std::uint32_t begin,
                         std::uint32_t end);

// The source position Nearest picks for output i: the one under i's centre.
std::uint32_t nearest_source(std::uint32_t i, std::uint32_t in, std::uint32_t out) noexcept;

} // namespace ruvo
