/*
 * Converts rows of packed X pixels to RGBA, with a direct byte swap for the common 32-bit layout
 * and mask-driven extraction for the others. Callers must check supported_layout() first: the
 * conversion relies on its pixel sizes and non-empty, unbroken masks without testing them again.
 */
#include "platform/x11/pixel_layout.h"

#include <bit>
#include <initializer_list>

namespace ruvo
{
namespace
{

// One colour field of the pixel value, scaled to 8 bits.
class Channel
{
  public:
    // The 16-bit red mask 0xf800 gives shift 11 and 5 bits. countr_zero(0) would be 32, an invalid
    // shift, hence the special case for an empty mask.
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), bits_(std::popcount(mask))
    {
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint32_t value = (pixel & mask_) >> shift_;
        // Wide fields keep their top 8 bits: the 10-bit value 1023 becomes 255.
        if (bits_ >= 8) return static_cast<std::uint8_t>(value >> (bits_ - 8));
        const std::uint32_t max = (1u << bits_) - 1;
        // Narrow fields are scaled with rounding: the 5-bit value 16 gives (16 * 255 + 15) / 31 =
        // 132. An empty mask would make this divide by zero.
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }

  private:
    std::uint32_t mask_;
    int shift_;
    int bits_;
};

std::uint32_t read_pixel(const unsigned char* p, unsigned bytes, bool most_significant_first)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // Bytes 0x12 0x34 read as 0x1234 with the most significant first, else as 0x3412.
        const unsigned shift = most_significant_first ? 8 * (bytes - 1 - i) : 8 * i;
        value |= std::uint32_t{p[i]} << shift;
    }
    return value;
}

bool contiguous(std::uint32_t mask)
{
    // A solid run of ones plus one is a power of two: 0xf800 shifts down to 31, and 32 has a
    // single bit.
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

} // namespace

bool supported_layout(const PixelLayout& layout)
{
    const unsigned bpp = layout.bits_per_pixel;
    if (bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Computed in 64 bits because shifting a 32-bit one by 32 is undefined.
    const std::uint64_t limit = (std::uint64_t{1} << bpp) - 1;
    for (const std::uint32_t mask : {layout.red_mask, layout.green_mask, layout.blue_mask}) {
        if (!contiguous(mask) || mask > limit) return false;
    }
    return true;
}

void convert_to_rgba(const PixelLayout& layout, const unsigned char* rows, std::size_t row_bytes, std::uint32_t width,
                     std::uint32_t height, unsigned char* out)
{
    const unsigned bytes = layout.bits_per_pixel / 8;
    const bool bgrx = bytes == 4 && !layout.most_significant_first && layout.red_mask == 0xff0000 &&
                      layout.green_mask == 0x00ff00 && layout.blue_mask == 0x0000ff;
    const Channel red(layout.red_mask), green(layout.green_mask), blue(layout.blue_mask);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts from row_bytes, which skips any padding at the end of a row; the output
        // has none.
        const unsigned char* p = rows + y * row_bytes;
        if (bgrx) {
            // The layout of nearly every X server today: one swap per pixel.
            for (std::uint32_t x = 0; x < width; ++x, p += 4, out += 4) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
            }
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x, p += bytes, out += 4) {
            const std::uint32_t pixel = read_pixel(p, bytes, layout.most_significant_first);
            out[0] = red(pixel);
            out[1] = green(pixel);
            out[2] = blue(pixel);
            out[3] = 255;
        }
    }
}

} // namespace ruvo
