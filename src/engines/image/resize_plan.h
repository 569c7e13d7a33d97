#pragma once
// How big one picture becomes: the `resize` request turned into a concrete plan for a
// picture of a given size, and the sizes that carrying out a plan produces. The
// resampling itself belongs to the picture code; everything here is arithmetic.

#include <cstdint>
#include <limits>

#include "engines/image/image_options.h"

namespace ruvo
{

// A side of this length is not limited.
inline constexpr std::uint32_t kUnlimitedSide = std::numeric_limits<std::uint32_t>::max();
// No side of a resized picture is longer, whichever request made it.
inline constexpr std::uint32_t kMaxResizeSide = 20000;
// A percentage is relative, so one typed number could otherwise ask for gigabytes of
// pixels; it stops at this many, keeping the picture's shape.
inline constexpr std::uint64_t kMaxPercentPixels = 100'000'000;
// Icons hold at most this many pixels a side.
inline constexpr std::uint32_t kMaxIconSide = 256;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

struct ResizePlan {
    enum class Kind {
        Keep,    // leave the picture as it is
        Contain, // the largest size of the same shape inside the box
        Stretch, // exactly the box, whatever the shape
        Cover,   // the smallest size of the same shape over the box, then the box cut from its middle
    };
    Kind kind = Kind::Keep;
    // The box; zero for Keep.
    PictureSize box;
    bool operator==(const ResizePlan&) const = default;
};

// The plan for a picture of `size` (each side at least 1) written as `format`. Never fails.
ResizePlan plan_resize(const Resize& resize, PictureSize size, ImageFormat format);

// What Contain makes of a picture: scaled by min(box / size) per side, rounded, at least 1.
PictureSize contained_size(PictureSize box, PictureSize size);

// What Cover makes of a picture: the scaled size, then the area cut out of it.
struct CoverGeometry {
    PictureSize scaled;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    PictureSize cut;
    bool operator==(const CoverGeometry&) const = default;
};
CoverGeometry cover_geometry(PictureSize box, PictureSize size);

// The size of the picture a plan produces.
PictureSize planned_size(const ResizePlan& plan, PictureSize size);

} // namespace ruvo
