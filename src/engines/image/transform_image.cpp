/*
 * Applies crop, turns, mirrors and resize plans to a picture, each operation working on the result
 * of the one before. transform_image first converts the crop's fractions to whole pixels held
 * inside the picture. apply_resize works out the final sizes from the picture it is handed, using
 * the same size functions as the planning code.
 */
#include "engines/image/transform_image.h"

#include <algorithm>
#include <cmath>

#include "picture/transform/orient.h"
#include "picture/transform/resample.h"

namespace ruvo
{
namespace
{

// The whole number nearest to v, halves away from zero; not-a-number and negatives give
// 0, anything past the 32-bit range its largest value.
std::uint32_t nearest_saturating(float v)
{
    const float rounded = std::round(v);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up
    // here.
    if (!(rounded > 0.0F)) return 0;
    // Tested before the cast, which is undefined for values out of range. The bound is 2^32
    // because a float cannot hold 4294967295 exactly.
    if (rounded >= 4294967296.0F) return 4294967295U;
    return static_cast<std::uint32_t>(rounded);
}

// The crop box in whole pixels: it always keeps at least one pixel and never reaches
// past the picture, whatever fractions the box holds.
struct PixelBox {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t width;
    std::uint32_t height;
};

PixelBox pixel_box(const CropBox& box, std::uint32_t width, std::uint32_t height)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    PixelBox pixels{};
    // Stopping at the last column leaves at least one pixel to the right of left, which the width
    // below depends on. Both sides of the picture must be at least 1, or the subtraction wraps.
    pixels.left = std::min(nearest_saturating(box.x * w), width - 1);
    pixels.top = std::min(nearest_saturating(box.y * h), height - 1);
    const std::uint32_t cut_width = nearest_saturating(box.w * w);
    const std::uint32_t cut_height = nearest_saturating(box.h * h);
    // For a picture 100 wide, x 0.75 and w 0.5 give left 75 and a cut of 50, held to the 25
    // columns that remain.
    pixels.width = cut_width == 0 ? 1 : std::min(cut_width, width - pixels.left);
    pixels.height = cut_height == 0 ? 1 : std::min(cut_height, height - pixels.top);
    return pixels;
}

} // namespace

Picture transform_image(Picture picture, const std::optional<CropBox>& crop, std::uint16_t rotate, bool flip_h,
                        bool flip_v)
{
    if (crop) {
        const PixelBox box = pixel_box(*crop, picture.width, picture.height);
        // Comparing sizes is enough: a box as large as the picture can only start at 0, 0.
        if (box.width != picture.width || box.height != picture.height)
            picture = crop_picture(picture, box.left, box.top, box.width, box.height);
    }
    // Any other value turns nothing. Mirrors must follow the turn: after a turn by 90, a
    // left-to-right mirror equals a top-to-bottom one made before it.
    if (rotate == 90) picture = rotate90(picture);
    if (rotate == 180) picture = rotate180(picture);
    if (rotate == 270) picture = rotate270(picture);
    if (flip_h) picture = flip_horizontal(picture);
    if (flip_v) picture = flip_vertical(picture);
    return picture;
}

Picture apply_resize(Picture picture, const ResizePlan& plan)
{
    constexpr ResampleFilter filter = ResampleFilter::Lanczos3;
    const PictureSize size{picture.width, picture.height};
    switch (plan.kind) {
    case ResizePlan::Kind::Keep:
        return picture;
    case ResizePlan::Kind::Contain: {
        const PictureSize fitted = contained_size(plan.box, size);
        if (fitted == size) return picture;
        return resample(picture, fitted.width, fitted.height, filter);
    }
    case ResizePlan::Kind::Stretch:
        return resample(picture, plan.box.width, plan.box.height, filter);
    case ResizePlan::Kind::Cover: {
        // A 400 x 200 picture covering a 100 x 100 box is scaled to 200 x 100, then cut from x 50.
        const CoverGeometry geometry = cover_geometry(plan.box, size);
        Picture scaled = resample(picture, geometry.scaled.width, geometry.scaled.height, filter);
        if (geometry.cut == geometry.scaled) return scaled;
        return crop_picture(scaled, geometry.x, geometry.y, geometry.cut.width, geometry.cut.height);
    }
    }
    return picture;
}

} // namespace ruvo
