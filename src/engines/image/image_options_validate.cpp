// The value rules of the image options, checked in a fixed order so that the user
// always hears about the same first problem.

#include "core/color.h"
#include "core/error.h"
#include "core/in_range.h"
#include "core/json_options.h"
#include "engines/image/image_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using json_options::fail;

constexpr std::uint32_t kMaxSide = 20000;
constexpr std::size_t kMaxWatermarkText = 200;
constexpr std::size_t kMaxNamePattern = 120;

bool side_in_range(std::uint32_t side)
{
    return side >= 1 && side <= kMaxSide;
}

// Not blank once trimmed, and at most `limit` characters as sent (white space included).
bool is_sized_text(std::string_view text, std::size_t limit)
{
    return !trim_space(text).empty() && utf8_char_count(text) <= limit;
}

void check_resize(const ResizeNone&) {}

void check_resize(const ResizePercent& resize)
{
    if (!within(resize.percent, 1.0F, 1000.0F)) fail("percent must be 1-1000");
}

void check_resize(const ResizeMax& resize)
{
    if (!resize.width && !resize.height) fail("max size needs a width or a height");
    if ((resize.width && !side_in_range(*resize.width)) || (resize.height && !side_in_range(*resize.height)))
        fail("size out of range");
}

void check_resize(const ResizeExact& resize)
{
    if (!side_in_range(resize.width) || !side_in_range(resize.height)) fail("size out of range");
}

void check_crop(const CropBox& crop)
{
    const bool fractions = within(crop.x, 0, 1) && within(crop.y, 0, 1) && within(crop.w, 0, 1) && within(crop.h, 0, 1);
    // The small allowance lets an area drawn up to the picture's edge pass despite float rounding.
    if (!fractions || crop.w < 0.01F || crop.h < 0.01F || crop.x + crop.w > 1.001F || crop.y + crop.h > 1.001F)
        fail("the crop area is outside the picture");
}

void check_mark_scale(float size, float opacity)
{
    if (!within(size, 0.5F, 100.0F)) fail("watermark size must be 0.5-100%");
    if (!within(opacity, 0.05F, 1.0F)) fail("watermark opacity must be 5-100%");
}

void check_watermark(const WatermarkText& mark)
{
    if (!is_sized_text(mark.text, kMaxWatermarkText)) fail("watermark text must be 1-200 characters");
    parse_color(mark.color);
    check_mark_scale(mark.size, mark.opacity);
}

void check_watermark(const WatermarkImage& mark)
{
    check_mark_scale(mark.size, mark.opacity);
}

} // namespace

void validate_image_options(const ImageOptions& options)
{
    if (options.quality < 1 || options.quality > 100) fail("quality must be 1-100");
    std::visit([](const auto& resize) { check_resize(resize); }, options.resize);
    if (options.upscale && *options.upscale != 2 && *options.upscale != 4) fail("upscale by 2 or 4");
    if (options.rotate % 90 != 0 || options.rotate > 270) fail("rotate by 90, 180 or 270 degrees");
    if (options.crop) check_crop(*options.crop);
    parse_color(options.background);
    if (options.watermark) std::visit([](const auto& mark) { check_watermark(mark); }, *options.watermark);
    if (options.rename && !is_sized_text(*options.rename, kMaxNamePattern))
        fail("the name pattern must be 1-120 characters");
}

} // namespace ruvo
