/*
 * Cuts a selection out of a picture file, or reads the colour of one of its pixels. Both start by
 * decoding the whole file to 8-bit RGBA through load_capture_picture, so the offsets here count
 * four samples per pixel, and each call decodes the file again.
 */
#include "engines/capture/region_crop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "engines/capture/capture_step.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"

namespace ruvo
{

std::optional<PixelArea> clip_selection(const Rect& rect, std::uint32_t width, std::uint32_t height)
{
    // A selection from x = -10 with width 50 gets left 0 and right 40, so 40 columns remain.
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right =
        std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{rect.x} + rect.width, 0), width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{rect.y} + rect.height, 0), height);
    // Past this test left < right <= width, and likewise for the rows, so the differences are
    // positive and fit 32 bits.
    if (right <= left || bottom <= top) return std::nullopt;
    return PixelArea{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                     static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

Picture load_capture_picture(const std::filesystem::path& path)
{
    return capture_step([&] { return into_layout(load_picture_file(path, {}).picture, PixelLayout::Rgba8); });
}

Picture crop_region(const std::filesystem::path& picture, const Rect& rect)
{
    const Picture whole = load_capture_picture(picture);
    const auto area = clip_selection(rect, whole.width, whole.height);
    if (!area) throw EngineError::invalid_options("the selected area is empty");
    Picture cut = Picture::blank(area->width, area->height, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < area->height; ++y) {
        // The span counts samples, not pixels: a cut 20 wide from left 100 takes samples 400 to
        // 479 of the row.
        const auto source =
            whole.row<std::uint8_t>(area->top + y).subspan(std::size_t{area->left} * 4, cut.row_samples());
        std::ranges::copy(source, cut.row<std::uint8_t>(y).begin());
    }
    return cut;
}

std::string pick_color(const std::filesystem::path& picture, std::uint32_t x, std::uint32_t y)
{
    const Picture whole = load_capture_picture(picture);
    const auto pixels = whole.data<std::uint8_t>();
    const std::uint64_t offset = (std::uint64_t{y} * whole.width + x) * 4;
    // x needs its own test, because one past the row's end would land on a pixel of the next row;
    // a y too large shows as an offset past the data.
    if (x >= whole.width || offset + 4 > pixels.size()) throw EngineError::invalid_options("outside the screen");
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", pixels[offset], pixels[offset + 1], pixels[offset + 2]);
    return hex;
}

} // namespace ruvo
