#pragma once
// The pieces the watermark is built from: where a mark of a given size lands, which
// part of it is on the picture, and how a made part is blended in.

#include <cstdint>

#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

// The mark's rectangle on the picture (its top-left may be off the picture) and the
// columns [x0, x1) and rows [y0, y1) of the mark that land on it.
struct MarkPlacement {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;

    bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
    std::uint32_t visible_width() const noexcept { return x1 - x0; }
    std::uint32_t visible_height() const noexcept { return y1 - y0; }
};

// Corners sit a margin of 3% of the picture's shorter side in from the edges.
MarkPlacement place_mark(std::uint32_t picture_width, std::uint32_t picture_height, std::uint64_t mark_width,
                         std::uint64_t mark_height, WatermarkPosition position);

// Blends an 8-bit RGBA part of a mark (columns from `mark_x`, rows from `mark_y` of
// the whole mark) into an 8-bit RGBA picture, at strength `opacity`.
void blend_mark_part(Picture& picture, const Picture& part, const MarkPlacement& place, std::uint32_t mark_x,
                     std::uint32_t mark_y, float opacity);

// The text mark's and the logo mark's own halves of apply_watermark; `picture` is
// already 8-bit RGBA.
void draw_text_mark(Picture& picture, const WatermarkText& mark);
void draw_logo_mark(Picture& picture, const WatermarkImage& mark);

} // namespace ruvo
