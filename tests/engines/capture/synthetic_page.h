#pragma once
// A long synthetic page for the scrolling capture's tests: every row of it has its own
// colour (its number in the top five bits of red, green and blue), and a window of it
// at any scroll offset is a grab of the area.

#include <algorithm>
#include <array>
#include <cstdint>

#include "picture/picture.h"

namespace ruvo::testing
{

// The colour of a page row: 15 bits of its number, five in each channel's top bits.
inline std::array<std::uint8_t, 3> page_row_colour(std::uint32_t row)
{
    return {static_cast<std::uint8_t>((row & 31u) << 3), static_cast<std::uint8_t>(((row >> 5) & 31u) << 3),
            static_cast<std::uint8_t>(((row >> 10) & 31u) << 3)};
}

// Rows offset .. offset + height - 1 of a page of page_height rows; an offset past the
// page's end shows its last rows, as a page that cannot scroll further stays put.
inline Picture page_window(std::uint32_t width, std::uint32_t height, std::uint32_t offset,
                           std::uint32_t page_height = UINT32_MAX)
{
    offset = std::min(offset, page_height - height);
    Picture picture = Picture::blank(width, height, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto [r, g, b] = page_row_colour(offset + y);
        auto row = picture.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 4] = r;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = b;
            row[x * 4 + 3] = 255;
        }
    }
    return picture;
}

// Whether the picture is rows 0 .. height - 1 of the page.
inline bool is_page_top(const Picture& picture)
{
    return std::ranges::equal(picture.data<std::uint8_t>(),
                              page_window(picture.width, picture.height, 0).data<std::uint8_t>());
}

} // namespace ruvo::testing
