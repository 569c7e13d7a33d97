#pragma once
// The user's own geometry on a decoded picture: crop, quarter turns, mirrors, resize.

#include <cstdint>
#include <optional>

#include "engines/image/image_options.h"
#include "engines/image/resize_plan.h"
#include "picture/picture.h"

namespace ruvo
{

// Crop (the box's fractions rounded to whole pixels, never empty, never outside the
// picture), then rotate by 90, 180 or 270 degrees clockwise, then mirror left to right,
// then top to bottom. Never fails.
Picture transform_image(Picture picture, const std::optional<CropBox>& crop, std::uint16_t rotate, bool flip_h,
                        bool flip_v);

// Carries out a resize plan with the Lanczos3 filter; Keep, and a Contain that comes out
// at the picture's own size, hand the very same picture back. Never fails.
Picture apply_resize(Picture picture, const ResizePlan& plan);

} // namespace ruvo
