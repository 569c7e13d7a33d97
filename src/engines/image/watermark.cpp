/*
 * Places a mark of known size on a picture and blends it in. apply_watermark turns the picture
 * into RGBA and hands it to the text or logo half, according to the variant. That half asks
 * place_mark for the mark's offset and visible columns and rows, makes pixels for that range, and
 * passes them to blend_mark_part, which turns mark coordinates back into picture coordinates.
 */
#include "engines/image/watermark.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "engines/image/watermark_parts.h"
#include "picture/convert.h"

namespace ruvo
{

MarkPlacement place_mark(std::uint32_t picture_width, std::uint32_t picture_height, std::uint64_t mark_width,
                         std::uint64_t mark_height, WatermarkPosition position)
{
    const auto w = static_cast<std::int64_t>(picture_width);
    const auto h = static_cast<std::int64_t>(picture_height);
    const auto mw = static_cast<std::int64_t>(mark_width);
    const auto mh = static_cast<std::int64_t>(mark_height);
    // On a 1920 × 1080 picture this is 0.03 × 1080 = 32.4, so 32 pixels. Signed 64-bit values let
    // a mark larger than the picture start at a negative offset.
    const auto margin = static_cast<std::int64_t>(std::lround(0.03 * static_cast<double>(std::min(w, h))));
    MarkPlacement place;
    switch (position) {
    case WatermarkPosition::TopLeft:
        place.left = margin, place.top = margin;
        break;
    case WatermarkPosition::TopRight:
        place.left = w - margin - mw, place.top = margin;
        break;
    case WatermarkPosition::BottomLeft:
        place.left = margin, place.top = h - margin - mh;
        break;
    case WatermarkPosition::BottomRight:
        place.left = w - margin - mw, place.top = h - margin - mh;
        break;
    case WatermarkPosition::Center:
        place.left = (w - mw) / 2, place.top = (h - mh) / 2;
        break;
    }
    // The mark's own columns and rows that fall on the picture.
    const auto visible = [](std::int64_t start, std::int64_t size, std::int64_t limit, std::uint32_t& from,
                            std::uint32_t& to) {
        // With a limit of 100 and a size of 40, a start of -10 gives [10, 40), 90 gives [0, 10)
        // and 120 gives [0, 0). Clamping the end to no less than `first` keeps the visible width
        // from wrapping below zero.
        const std::int64_t first = std::clamp<std::int64_t>(-start, 0, size);
        const std::int64_t end = std::clamp<std::int64_t>(limit - start, first, size);
        from = static_cast<std::uint32_t>(first);
        to = static_cast<std::uint32_t>(end);
    };
    visible(place.left, mw, w, place.x0, place.x1);
    visible(place.top, mh, h, place.y0, place.y1);
    return place;
}

void blend_mark_part(Picture& picture, const Picture& part, const MarkPlacement& place, std::uint32_t mark_x,
                     std::uint32_t mark_y, float opacity)
{
    for (std::uint32_t r = 0; r < part.height; ++r) {
        const auto y = static_cast<std::uint32_t>(place.top + mark_y + r);
        const std::uint8_t* from = part.row<std::uint8_t>(r).data();
        std::uint8_t* to = picture.row<std::uint8_t>(y).data() + static_cast<std::size_t>(place.left + mark_x) * 4;
        for (std::uint32_t c = 0; c < part.width; ++c, from += 4, to += 4) {
            const float a = static_cast<float>(from[3]) / 255.0F * opacity;
            // Written as a negation so that a NaN strength is skipped too.
            if (!(a > 0.0F)) continue;
            const auto mix = [](float value) {
                return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0F, 255.0F));
            };
            for (int k = 0; k < 3; ++k)
                to[k] = mix(static_cast<float>(from[k]) * a + static_cast<float>(to[k]) * (1.0F - a));
            // Alpha moves towards opaque by the same share: 128 with a = 0.5 becomes 191.5, stored
            // as 192.
            to[3] = mix(static_cast<float>(to[3]) + a * (255.0F - static_cast<float>(to[3])));
        }
    }
}

Picture apply_watermark(Picture picture, const Watermark& mark)
{
    Picture rgba = into_layout(std::move(picture), PixelLayout::Rgba8);
    std::visit(
        [&](const auto& chosen) {
            if constexpr (std::is_same_v<std::decay_t<decltype(chosen)>, WatermarkText>)
                draw_text_mark(rgba, chosen);
            else
                draw_logo_mark(rgba, chosen);
        },
        mark);
    return rgba;
}

} // namespace ruvo
