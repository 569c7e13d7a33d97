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

// The plan for a picture of `size` (each side at least 1) written as `format`, within the
// format's largest side. Never fails.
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

// How much smaller a picture may be decoded for a job that shrinks it: by `factor` (1, 2,
// 4 or 8) on each side, as long as the decoded picture keeps at least twice the sides
// of the result, so that the resampling filter still makes the result from enough
// pixels and it comes out as sharp. `target` is what the resize makes of the whole
// picture; the smaller decoded picture is resampled to exactly that. Only a job that
// crops nothing and resizes to fit or stretch (a cover's cut depends on exact sides)
// shrinks; any other answers factor 1.
struct DecodeShrink {
    std::uint32_t factor = 1;
    PictureSize target;
    bool operator==(const DecodeShrink&) const = default;
};
// `upright` is the picture's size as the resize step meets it: after the orientation is
// applied and the picture turned.
DecodeShrink plan_decode_shrink(const ImageOptions& options, PictureSize upright);

} // namespace ruvo
