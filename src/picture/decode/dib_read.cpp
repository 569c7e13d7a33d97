/*
 * Decodes a Windows bitmap, from a bitmap file or an icon entry, into 8-bit RGB or RGBA. read_dib
 * first has read_header bring the header variants into one Header, and check_combination refuse
 * depths and compressions the pixel loop has no branch for. It then reads the palette and decodes
 * row by row, with run-length data expanded to palette indices beforehand and packed pixels split
 * by Channel. Header's palette_at moves past the masks and then past the palette, so these steps
 * must keep their order: it ends up as the start of the rows when the source names none.
 */
#include "picture/decode/dib_read.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#include "picture/decode/le_reader.h"

namespace ruvo
{
namespace
{

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One colour channel of a packed pixel, scaled to 8 bits.
class Channel
{
  public:
    // The mask 0x03E0 gives a shift of 5 and, from its five set bits, a top value of 31. The top
    // is computed in 64 bits because a mask with all 32 bits set needs a shift by 32.
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)),
          top_(mask == 0 ? 0 : (std::uint64_t{1} << std::popcount(mask >> shift_)) - 1)
    {
    }
    bool present() const { return mask_ != 0; }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        // A zero mask means the channel is absent, and its top of 0 must not reach the division
        // below.
        if (top_ == 0) return 0;
        // A mask with gaps can yield more than its bit count allows: 0b101 has a top of 3 but
        // values up to 5. The cap keeps the result within 255.
        const std::uint64_t value = std::min<std::uint64_t>((pixel & mask_) >> shift_, top_);
        // Half the divisor is added to round to nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
        return static_cast<std::uint8_t>((value * 255 + top_ / 2) / top_);
    }

  private:
    std::uint32_t mask_;
    int shift_;
    std::uint64_t top_;
};

// Width and height are signed and 64 bits wide, since a negative height marks rows stored top down
// and the lowest 32-bit value must still be negatable.
struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colors_used = 0;
    std::array<std::uint32_t, 4> masks{};
    std::uint64_t palette_at = 0;
    int palette_entry = 4;
};

Header read_header(const LeReader& in, const char* in_format)
{
    Header h;
    h.size = in.u32(0);
    // The 12-byte header has 16-bit dimensions and no compression or colour count, so those keep
    // their defaults; its palette entries have three bytes instead of four.
    if (h.size == 12) {
        h.width = in.u16(4);
        h.height = in.u16(6);
        h.bits = in.u16(10);
        h.palette_entry = 3;
    } else if (h.size >= 40 && h.size <= 124) {
        h.width = in.i32(4);
        h.height = in.i32(8);
        h.bits = in.u16(14);
        h.compression = in.u32(16);
        h.colors_used = in.u32(32);
    } else {
        throw decode_error(in_format, "unknown bitmap header");
    }
    h.palette_at = h.size;
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        const int count = h.compression == kAlphaBitfields ? 4 : 3;
        // A short header is followed by its masks; longer ones hold them.
        const bool inside = h.size >= 52;
        // After a 40-byte header with kBitfields the masks lie at 40, 44 and 48, and the palette
        // moves to 52. From 52 bytes on the same offsets fall inside the header, and the palette
        // stays right behind it.
        const std::uint64_t at = inside ? 40 : h.size;
        for (int i = 0; i < count; ++i)
            h.masks[static_cast<std::size_t>(i)] = in.u32(at + 4u * static_cast<unsigned>(i));
        // kBitfields reads only three masks above, but a header this long has an alpha mask too.
        if (h.size >= 56) h.masks[3] = in.u32(52);
        if (!inside) h.palette_at += 4u * static_cast<unsigned>(count);
    } else if (h.bits == 16) {
        // Five bits a colour; the zero alpha mask makes the picture opaque, as it does for 32 bits
        // below.
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (h.bits == 32) {
        h.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    return h;
}

// Once this passes, run-length data has 4 or 8 bits and other data 1, 4, 8, 16, 24 or 32, which is
// what the branches and shifts in read_dib rely on.
void check_combination(const Header& h, const char* format)
{
    const bool plain = h.compression == kRgb &&
                       (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32);
    const bool rle = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
    const bool fields =
        (h.compression == kBitfields || h.compression == kAlphaBitfields) && (h.bits == 16 || h.bits == 32);
    if (!plain && !rle && !fields)
        throw decode_error(format, "unsupported bitmap type (" + std::to_string(h.bits) + " bits, compression " +
                                       std::to_string(h.compression) + ")");
}

// Palette indices of an RLE bitmap, bottom row first like the file; pixels the
// codes skip keep index 0.
std::vector<std::uint8_t> expand_rle(Bytes data, std::uint32_t width, std::uint32_t height, bool four_bits)
{
    std::vector<std::uint8_t> indices(std::size_t{width} * height, 0);
    std::size_t at = 0;
    std::uint64_t x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        // Pixels outside the picture are dropped while x still advances, so a run that is too long
        // loses its tail instead of wrapping into the next row.
        if (x < width && y < height) indices[static_cast<std::size_t>(y * width + x)] = index;
        ++x;
    };
    while (at + 1 < data.size() && y < height) {
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count > 0) {
            // With four bits the two halves of the code alternate, high one first: count 5 and
            // code 0x12 give 1, 2, 1, 2, 1.
            for (unsigned i = 0; i < count; ++i)
                put(four_bits ? static_cast<std::uint8_t>(i % 2 == 0 ? code >> 4 : code & 15) : code);
            continue;
        }
        if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            // Code 2 moves the position right and on by whole rows without writing pixels.
            if (at + 1 >= data.size()) break;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            // Codes from 3 up announce that many literal indices, padded to an even number of
            // bytes: five 4-bit indices take 3 bytes and one of padding.
            const std::size_t bytes = four_bits ? (code + 1u) / 2 : code;
            // A literal run cut short ends the expansion, and the pixels so far are kept.
            if (data.size() - at < bytes) break;
            for (unsigned i = 0; i < code; ++i) {
                const std::uint8_t byte = data[at + (four_bits ? i / 2 : i)];
                put(four_bits ? static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
            }
            at += bytes + (bytes % 2);
        }
    }
    return indices;
}

} // namespace

Picture read_dib(const DibSource& source)
{
    const LeReader in(source.dib, source.format);
    Header h = read_header(in, source.format);
    check_combination(h, source.format);
    if (h.width <= 0 || h.height == 0) throw decode_error(source.format, "the bitmap has no pixels");
    const bool top_down = h.height < 0;
    if (top_down && (h.compression == kRle4 || h.compression == kRle8))
        throw decode_error(source.format, "a compressed bitmap cannot be stored top down");
    std::uint64_t height = static_cast<std::uint64_t>(std::llabs(h.height));
    // An icon's header counts the colour rows and the AND mask's rows together, so a 32 × 32 icon
    // states a height of 64.
    if (source.icon) height /= 2;
    const auto width = static_cast<std::uint64_t>(h.width);
    check_picture_size(width, height);

    // Entries the file does not define stay opaque black, and 256 of them cover each index that 8
    // bits can hold.
    std::array<Rgba, 256> palette{};
    if (h.bits <= 8) {
        // A count of 0, or one too large for the table, stands for the full palette of the depth,
        // such as 16 entries at 4 bits.
        std::uint64_t count = h.colors_used == 0 || h.colors_used > 256 ? 1u << h.bits : h.colors_used;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Entries are stored blue, green, red, hence the reversed offsets.
            const std::uint64_t at = h.palette_at + i * static_cast<unsigned>(h.palette_entry);
            palette[i] = {in.u8(at + 2), in.u8(at + 1), in.u8(at), 255};
        }
        if (!source.pixels_at) h.palette_at += count * static_cast<unsigned>(h.palette_entry);
    }
    const std::uint64_t pixels_at = source.pixels_at.value_or(h.palette_at);
    const Bytes data = in.from(pixels_at);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits fill 15 bytes and take (120 +
    // 31) / 32 * 4 = 16.
    const std::uint64_t stride = (width * h.bits + 31) / 32 * 4;
    const bool rle = h.compression == kRle4 || h.compression == kRle8;
    // A bitmap's rows must all be there before its picture is made.
    if (!rle && data.size() / stride < height) throw decode_error(source.format, "the file ends too early");

    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    // An icon's 32-bit pixels carry alpha in the top byte whatever the masks say; other bitmaps
    // have alpha only when a mask names it. Icons get an alpha channel at any depth, since the AND
    // mask may need one.
    const bool own_alpha = source.icon ? h.bits == 32 : alpha.present() && (h.bits == 16 || h.bits == 32);
    const bool rgba = source.icon || own_alpha;
    Picture picture = Picture::blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                     rgba ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    const std::vector<std::uint8_t> indices =
        rle ? expand_rle(data, picture.width, picture.height, h.compression == kRle4) : std::vector<std::uint8_t>{};
    const Channel icon_alpha(0xFF000000u);
    const int channels = picture.channels();
    bool any_alpha = false;
    for (std::uint32_t row = 0; row < picture.height; ++row) {
        // The row as the file orders them: bottom up unless the height is negative.
        const std::uint32_t y = top_down ? row : picture.height - 1 - row;
        auto out = picture.row<std::uint8_t>(y);
        const std::uint8_t* line = rle ? nullptr : data.data() + row * stride;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            Rgba c;
            if (rle) {
                c = palette[indices[std::size_t{row} * picture.width + x]];
            } else if (h.bits <= 8) {
                const unsigned bit = x * h.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so it is byte 1 shifted by 8 - 4 - 4 = 0, the low half.
                const unsigned index = (line[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                c = palette[index];
            } else if (h.bits == 24) {
                c = {line[x * 3 + 2], line[x * 3 + 1], line[x * 3], 255};
            } else {
                const std::uint32_t pixel =
                    h.bits == 16 ? std::uint32_t{line[x * 2]} | std::uint32_t{line[x * 2 + 1]} << 8
                                 : std::uint32_t{line[x * 4]} | std::uint32_t{line[x * 4 + 1]} << 8 |
                                       std::uint32_t{line[x * 4 + 2]} << 16 | std::uint32_t{line[x * 4 + 3]} << 24;
                c = {red(pixel), green(pixel), blue(pixel), 255};
                if (source.icon && h.bits == 32)
                    c.a = icon_alpha(pixel);
                else if (own_alpha)
                    c.a = alpha(pixel);
            }
            // Remembers whether some pixel is not fully transparent, which decides below if a
            // 32-bit icon's alpha can be believed.
            any_alpha = any_alpha || c.a != 0;
            std::uint8_t* p = &out[std::size_t{x} * static_cast<std::size_t>(channels)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            if (rgba) p[3] = c.a;
        }
    }
    // Icons without an alpha channel, or whose alpha is all zero (written by tools that
    // ignored it), take their transparency from the AND mask.
    if (source.icon && (h.bits < 32 || !any_alpha)) {
        // The mask has one bit a pixel, its rows padded to 4 bytes and ordered like the colour
        // rows it follows.
        const std::uint64_t mask_stride = (width + 31) / 32 * 4;
        // The end of run-length data is not tracked, so its mask offset is set to the end of the
        // data; no mask is found there and the icon becomes opaque.
        const std::uint64_t mask_at = rle ? data.size() : stride * height;
        // The first comparison keeps the unsigned subtraction from wrapping.
        const bool has_mask = data.size() >= mask_at && (data.size() - mask_at) / mask_stride >= height;
        for (std::uint32_t row = 0; row < picture.height; ++row) {
            const std::uint32_t y = top_down ? row : picture.height - 1 - row;
            auto out = picture.row<std::uint8_t>(y);
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                bool transparent = false;
                // A set bit means transparent, highest bit leftmost: x = 10 reads byte 1 shifted
                // by 5. Without a complete mask each pixel is opaque.
                if (has_mask) transparent = (data[mask_at + row * mask_stride + x / 8] >> (7 - x % 8) & 1) != 0;
                out[std::size_t{x} * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return picture;
}

} // namespace ruvo
