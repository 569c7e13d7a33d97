/*
 * Builds an uncompressed 24-bit BMP in memory by appending to one string. All sizes are worked out
 * first, because the headers state them ahead of the pixels and the string is reserved from them.
 * The headers then go out field by field in file order, followed by the rows.
 */
#include "picture/encode/bmp.h"

#include <cstdint>
#include <limits>

#include "core/error.h"
#include "picture/encode/little_endian.h"
#include "picture/encode/pixel_rows.h"

namespace ruvo
{
namespace
{

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 per inch

} // namespace

std::string encode_bmp(const Picture& picture)
{
    require_layout(picture, {PixelLayout::Rgb8}, "the BMP");
    // Each row is padded to a multiple of four bytes.
    const std::uint64_t row_bytes = (std::uint64_t{picture.width} * 3 + 3) / 4 * 4;
    const std::uint64_t pixel_bytes = row_bytes * picture.height;
    const std::uint64_t file_size = kFileHeaderSize + kInfoHeaderSize + pixel_bytes;
    constexpr auto max_side = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // The side limits matter on their own: with a width of 0 the file size stays at 54 whatever
    // the height, yet the header's sides are signed 32-bit fields.
    if (file_size > std::numeric_limits<std::uint32_t>::max() || picture.width > max_side || picture.height > max_side)
        throw EngineError::message("BMP encoding failed: the picture is too large for a BMP file");

    std::string out;
    out.reserve(static_cast<std::size_t>(file_size));
    out += "BM";
    put_u32_le(out, static_cast<std::uint32_t>(file_size));
    put_u32_le(out, 0); // two reserved words
    // Offset of the first pixel byte: 14 + 40 = 54.
    put_u32_le(out, kFileHeaderSize + kInfoHeaderSize);
    put_u32_le(out, kInfoHeaderSize);
    put_u32_le(out, picture.width);
    put_u32_le(out, picture.height); // positive: the rows run bottom to top
    put_u16_le(out, 1);              // planes
    put_u16_le(out, 24);             // bits per pixel
    put_u32_le(out, 0);              // BI_RGB, uncompressed
    put_u32_le(out, static_cast<std::uint32_t>(pixel_bytes));
    put_u32_le(out, kPixelsPerMetre);
    put_u32_le(out, kPixelsPerMetre);
    put_u32_le(out, 0); // colours in the palette
    put_u32_le(out, 0); // important colours

    // A width of 5 has 15 colour bytes in a row of 16, so one zero byte follows; a width of 4
    // needs none.
    const std::size_t padding = static_cast<std::size_t>(row_bytes) - std::size_t{picture.width} * 3;
    // The test comes before the decrement, so the unsigned counter visits height - 1 down to 0,
    // and a height of 0 writes no rows.
    for (std::uint32_t y = picture.height; y-- > 0;) {
        const auto row = picture.row<std::uint8_t>(y);
        for (std::size_t i = 0; i < row.size(); i += 3) {
            // BMP stores blue, green, red, the reverse of the picture's order.
            out += static_cast<char>(row[i + 2]);
            out += static_cast<char>(row[i + 1]);
            out += static_cast<char>(row[i]);
        }
        out.append(padding, '\0');
    }
    return out;
}

} // namespace ruvo
