#pragma once
// Our own separable resampler: one pass along rows, one along columns, in the picture's
// own layout (no change of depth or channels), with exactly the filter asked for.

#include <cstdint>

#include "picture/picture.h"

namespace ruvo
{

enum class ResampleFilter {
    Nearest,    // the nearest source pixel
    Triangle,   // linear, radius 1
    CatmullRom, // the cubic with B = 0, C = 0.5, radius 2
    Lanczos3,   // the windowed sinc of three lobes, radius 3
};

// The picture at width × height (each at least 1; checked by check_picture_size).
// When shrinking, the filter is widened by the scale so every source pixel counts.
Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, ResampleFilter filter);

} // namespace ruvo
