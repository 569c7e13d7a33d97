#pragma once
// The X server's pixel layouts turned into the RGBA bytes the rest of the program
// reads. Pure, so that every layout can be checked without a display.

#include <cstddef>
#include <cstdint>

namespace ruvo
{

// How a true-colour X image stores one pixel: its size, its byte order and where
// each colour's bits sit in the pixel value.
struct PixelLayout {
    unsigned bits_per_pixel = 32;        // 16, 24 or 32
    bool most_significant_first = false; // the image's byte order (MSBFirst)
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
};

// Whether convert_to_rgba() can read that layout.
bool supported_layout(const PixelLayout& layout);

// Converts `height` rows of `width` pixels, `row_bytes` apart, into opaque 8-bit RGBA
// (red, green, blue, 255) written row after row to `out` (width × height × 4 bytes).
// Colour fields narrower than 8 bits are scaled to the full 0 to 255 range.
void convert_to_rgba(const PixelLayout& layout, const unsigned char* rows, std::size_t row_bytes, std::uint32_t width,
                     std::uint32_t height, unsigned char* out);

} // namespace ruvo
