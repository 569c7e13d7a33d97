/*
 * Turns the stored bytes of simply laid out pictures into Grey8 or Rgb8 pixels. The description is
 * checked first, then the samples are unpacked and measured against it, and only then are rows
 * expanded, either directly or through a palette table. The later steps index without further
 * bounds checks on the samples, so they depend on that order. An empty result means the picture
 * was turned down, and no partial picture is returned.
 */
#include "engines/pdf/plain_picture.h"

#include <array>
#include <cstring>
#include <span>

namespace ruvo
{
namespace
{

std::size_t row_bytes(const PlainPicture& plain)
{
    // Each row is padded to a whole byte: 10 one-bit grey pixels take (10 + 7) / 8 = 2 bytes.
    return (std::size_t{plain.width} * static_cast<std::size_t>(plain.components) *
                static_cast<std::size_t>(plain.bits) +
            7) /
           8;
}

bool well_formed(const PlainPicture& plain)
{
    // Widening before the multiplication keeps large sides from wrapping round to a product under
    // the limit.
    if (plain.width == 0 || plain.height == 0 || std::uint64_t{plain.width} * plain.height > kMaxPicturePixels)
        return false;
    if (plain.palette) {
        // These depths divide 8, so no sample straddles two bytes, and an index never exceeds 255.
        const bool known_bits = plain.bits == 1 || plain.bits == 2 || plain.bits == 4 || plain.bits == 8;
        return plain.components == 1 && known_bits && (plain.palette_components == 1 || plain.palette_components == 3);
    }
    if (plain.components == 1) return plain.bits == 1 || plain.bits == 8;
    return plain.components == 3 && plain.bits == 8;
}

// The stored samples, filters and predictors undone; none when they do not come out whole.
std::optional<std::string> samples_of(std::string_view raw, const PlainPicture& plain)
{
    std::optional<std::string> samples;
    if (plain.predicted) {
        if (!plain.flate) return std::nullopt;
        samples = unpredicted(raw, *plain.predicted);
    } else if (plain.flate) {
        samples = inflated_whole(raw);
    } else {
        samples.emplace(raw);
    }
    // Surplus bytes are tolerated and ignored; too few would send the row loops past the end of
    // the buffer.
    if (!samples || samples->size() < row_bytes(plain) * plain.height) return std::nullopt;
    return samples;
}

// The palette as a table over every index the samples can hold, one or three bytes an
// entry; none when the palette is too short for its indices' range.
struct Palette {
    std::array<std::uint8_t, 256 * 3> colours{};
    std::size_t entries = 0;
    bool grey = true;
};

Palette palette_of(const PlainPicture& plain)
{
    Palette table;
    const std::string& given = *plain.palette;
    const auto width = static_cast<std::size_t>(plain.palette_components);
    // The division drops a trailing partial colour, and the depth caps the rest: 60 bytes of
    // three-component palette hold 20 colours, but 4-bit samples reach only 16 of them.
    table.entries = std::min<std::size_t>(given.size() / width, std::size_t{1} << plain.bits);
    for (std::size_t i = 0; i < table.entries; ++i) {
        const auto* colour = reinterpret_cast<const std::uint8_t*>(given.data()) + i * width;
        for (std::size_t c = 0; c < 3; ++c)
            table.colours[3 * i + c] = colour[width == 1 ? 0 : c];
        // One coloured entry is enough to clear the flag, even if no pixel uses it. With a
        // one-component palette the byte is compared with itself, so the table stays grey.
        table.grey = table.grey && colour[0] == colour[width == 1 ? 0 : 1] && colour[0] == colour[width == 1 ? 0 : 2];
    }
    return table;
}

// The index (or grey sample) at `x` of a row of `bits`-bit samples.
unsigned sample_at(const std::uint8_t* row, std::size_t x, int bits)
{
    if (bits == 8) return row[x];
    const std::size_t bit = x * static_cast<std::size_t>(bits);
    // Samples are packed from the high bit down. For 2-bit samples and x = 5, bit is 10, so row[1]
    // is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const unsigned shift = 8U - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1U << static_cast<unsigned>(bits)) - 1U);
}

} // namespace

std::uint64_t decoded_bytes(const PlainPicture& plain)
{
    // This looks only at the palette's component count, so a three-component palette whose colours
    // are all grey counts three bytes a pixel although it decodes to Grey8.
    const bool grey = plain.components == 1 && (!plain.palette || plain.palette_components == 1);
    return std::uint64_t{plain.width} * plain.height * (grey ? 1 : 3);
}

std::optional<Picture> decode_plain_picture(std::string_view raw, const PlainPicture& plain)
{
    if (!well_formed(plain)) return std::nullopt;
    const std::optional<std::string> samples = samples_of(raw, plain);
    if (!samples) return std::nullopt;
    const std::size_t stride = row_bytes(plain);
    const auto* stored = reinterpret_cast<const std::uint8_t*>(samples->data());

    if (!plain.palette) {
        const bool grey = plain.components == 1;
        Picture picture = Picture::unfilled(plain.width, plain.height, grey ? PixelLayout::Grey8 : PixelLayout::Rgb8);
        for (std::uint32_t y = 0; y < plain.height; ++y) {
            const std::uint8_t* in = stored + std::size_t{y} * stride;
            const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
            if (plain.bits == 8) {
                std::memcpy(out.data(), in, out.size());
                continue;
            }
            // Only one-bit grey gets here, since well_formed admits no other depth below 8 without
            // a palette.
            for (std::size_t x = 0; x < out.size(); ++x)
                out[x] = sample_at(in, x, 1) != 0 ? 255 : 0;
        }
        return picture;
    }

    const Palette table = palette_of(plain);
    Picture picture = Picture::unfilled(plain.width, plain.height, table.grey ? PixelLayout::Grey8 : PixelLayout::Rgb8);
    for (std::uint32_t y = 0; y < plain.height; ++y) {
        const std::uint8_t* in = stored + std::size_t{y} * stride;
        const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
        for (std::size_t x = 0; x < plain.width; ++x) {
            const unsigned index = sample_at(in, x, plain.bits);
            // An index past the palette is for PDFium to judge.
            if (index >= table.entries) return std::nullopt;
            if (table.grey) {
                // The three bytes of a grey entry are equal, so the first one serves.
                out[x] = table.colours[3 * index];
            } else {
                std::memcpy(out.data() + 3 * x, table.colours.data() + 3 * index, 3);
            }
        }
    }
    return picture;
}

} // namespace ruvo
