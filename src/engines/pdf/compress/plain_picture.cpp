#include "engines/pdf/compress/plain_picture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <zlib.h>

namespace ruvo
{
namespace
{

std::size_t row_bytes(const PlainPicture& plain)
{
    return (std::size_t{plain.width} * static_cast<std::size_t>(plain.components) *
                static_cast<std::size_t>(plain.bits) +
            7) /
           8;
}

bool well_formed(const PlainPicture& plain)
{
    if (plain.width == 0 || plain.height == 0 || std::uint64_t{plain.width} * plain.height > kMaxPicturePixels)
        return false;
    if (plain.palette) {
        const bool known_bits = plain.bits == 1 || plain.bits == 2 || plain.bits == 4 || plain.bits == 8;
        return plain.components == 1 && known_bits && (plain.palette_components == 1 || plain.palette_components == 3);
    }
    if (plain.components == 1) return plain.bits == 1 || plain.bits == 8;
    return plain.components == 3 && plain.bits == 8;
}

// The stored samples of `rows` rows of `stride` bytes (each led by its predictor byte
// when predicted): inflated straight into a buffer of their size, so that nothing is
// zeroed or copied on the way; data past the last row is never read, as PDFium ignores
// it too. None when the data ends early or is not Flate.
std::optional<Samples<std::uint8_t>> inflated_rows(std::string_view raw, std::size_t size)
{
    Samples<std::uint8_t> out(size);
    z_stream in{};
    if (raw.size() > UINT32_MAX || inflateInit(&in) != Z_OK) return std::nullopt;
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    in.avail_in = static_cast<uInt>(raw.size());
    std::size_t done = 0;
    int status = Z_OK;
    while (done < size && status == Z_OK) {
        const std::size_t step = std::min<std::size_t>(size - done, UINT32_MAX);
        in.next_out = out.data() + done;
        in.avail_out = static_cast<uInt>(step);
        status = inflate(&in, Z_NO_FLUSH);
        done += step - in.avail_out;
    }
    inflateEnd(&in);
    if (done < size) return std::nullopt;
    return out;
}

// Undoes the PNG predictors of `rows`, in place; false for an unknown predictor.
bool unpredict(std::span<std::uint8_t> rows, std::size_t stride, std::size_t step)
{
    std::uint8_t* above = nullptr;
    for (std::size_t at = 0; at < rows.size(); at += stride + 1) {
        const std::uint8_t predictor = rows[at];
        std::uint8_t* row = rows.data() + at + 1;
        switch (predictor) {
        case 0:
            break;
        case 1:
            for (std::size_t x = step; x < stride; ++x)
                row[x] = static_cast<std::uint8_t>(row[x] + row[x - step]);
            break;
        case 2:
            if (above == nullptr) break;
            for (std::size_t x = 0; x < stride; ++x)
                row[x] = static_cast<std::uint8_t>(row[x] + above[x]);
            break;
        case 3:
            for (std::size_t x = 0; x < stride; ++x) {
                const int left = x >= step ? row[x - step] : 0;
                const int up = above != nullptr ? above[x] : 0;
                row[x] = static_cast<std::uint8_t>(row[x] + (left + up) / 2);
            }
            break;
        case 4:
            for (std::size_t x = 0; x < stride; ++x) {
                const int left = x >= step ? row[x - step] : 0;
                const int up = above != nullptr ? above[x] : 0;
                const int corner = above != nullptr && x >= step ? above[x - step] : 0;
                const int p = left + up - corner;
                const int to_left = std::abs(p - left);
                const int to_up = std::abs(p - up);
                const int to_corner = std::abs(p - corner);
                const int guess = to_left <= to_up && to_left <= to_corner ? left : to_up <= to_corner ? up : corner;
                row[x] = static_cast<std::uint8_t>(row[x] + guess);
            }
            break;
        default:
            return false;
        }
        above = row;
    }
    return true;
}

// The stored samples, filters and predictors undone, and where each row starts and how
// far apart rows are; none when they do not come out whole.
struct StoredRows {
    Samples<std::uint8_t> bytes;
    std::size_t first = 0;
    std::size_t distance = 0;
    const std::uint8_t* row(std::uint32_t y) const { return bytes.data() + first + std::size_t{y} * distance; }
};

std::optional<StoredRows> samples_of(std::string_view raw, const PlainPicture& plain)
{
    const std::size_t stride = row_bytes(plain);
    if (!plain.flate) {
        if (plain.predicted || raw.size() < stride * plain.height) return std::nullopt;
        return StoredRows{Samples<std::uint8_t>(raw.begin(), raw.begin() + stride * plain.height), 0, stride};
    }
    const std::size_t distance = stride + (plain.predicted ? 1 : 0);
    std::optional<Samples<std::uint8_t>> bytes = inflated_rows(raw, distance * plain.height);
    if (!bytes) return std::nullopt;
    if (plain.predicted) {
        const std::size_t pixel_bits =
            static_cast<std::size_t>(plain.components) * static_cast<std::size_t>(plain.bits);
        if (!unpredict(*bytes, stride, std::max<std::size_t>(1, pixel_bits / 8))) return std::nullopt;
        return StoredRows{std::move(*bytes), 1, distance};
    }
    return StoredRows{std::move(*bytes), 0, distance};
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
    table.entries = std::min<std::size_t>(given.size() / width, std::size_t{1} << plain.bits);
    for (std::size_t i = 0; i < table.entries; ++i) {
        const auto* colour = reinterpret_cast<const std::uint8_t*>(given.data()) + i * width;
        for (std::size_t c = 0; c < 3; ++c)
            table.colours[3 * i + c] = colour[width == 1 ? 0 : c];
        table.grey = table.grey && colour[0] == colour[width == 1 ? 0 : 1] && colour[0] == colour[width == 1 ? 0 : 2];
    }
    return table;
}

// The index (or grey sample) at `x` of a row of `bits`-bit samples.
unsigned sample_at(const std::uint8_t* row, std::size_t x, int bits)
{
    if (bits == 8) return row[x];
    const std::size_t bit = x * static_cast<std::size_t>(bits);
    const unsigned shift = 8U - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1U << static_cast<unsigned>(bits)) - 1U);
}

} // namespace

std::uint64_t decoded_bytes(const PlainPicture& plain)
{
    const bool grey = plain.components == 1 && (!plain.palette || plain.palette_components == 1);
    return std::uint64_t{plain.width} * plain.height * (grey ? 1 : 3);
}

std::optional<Picture> decode_plain_picture(std::string_view raw, const PlainPicture& plain)
{
    if (!well_formed(plain)) return std::nullopt;
    std::optional<StoredRows> stored = samples_of(raw, plain);
    if (!stored) return std::nullopt;

    if (!plain.palette && plain.bits == 8) {
        const PixelLayout layout = plain.components == 1 ? PixelLayout::Grey8 : PixelLayout::Rgb8;
        // Rows stored back to back are the picture's own samples: taken over, not copied.
        if (stored->first == 0 && stored->distance == row_bytes(plain) &&
            stored->bytes.size() == stored->distance * plain.height)
            return Picture{plain.width, plain.height, layout, std::move(stored->bytes)};
        Picture picture = Picture::unfilled(plain.width, plain.height, layout);
        for (std::uint32_t y = 0; y < plain.height; ++y) {
            const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
            std::memcpy(out.data(), stored->row(y), out.size());
        }
        return picture;
    }

    // One bit of grey is a palette of black and white.
    const Palette table = plain.palette ? palette_of(plain) : Palette{{0, 0, 0, 255, 255, 255}, 2, true};
    const int channels = table.grey ? 1 : 3;
    Picture picture = Picture::unfilled(plain.width, plain.height, table.grey ? PixelLayout::Grey8 : PixelLayout::Rgb8);
    // The colours of every byte of packed indices, so that rows are made a byte at a time.
    const std::size_t per_byte = 8 / static_cast<std::size_t>(plain.bits);
    const std::size_t byte_size = per_byte * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> bytes(256 * byte_size);
    std::array<bool, 256> valid{};
    for (unsigned value = 0; value < 256; ++value) {
        const std::uint8_t packed = static_cast<std::uint8_t>(value);
        valid[value] = true;
        for (std::size_t i = 0; i < per_byte; ++i) {
            const unsigned index = sample_at(&packed, i, plain.bits);
            valid[value] = valid[value] && index < table.entries;
            const std::size_t entry = index < table.entries ? index : 0;
            for (int c = 0; c < channels; ++c) {
                bytes[value * byte_size + i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    table.colours[3 * entry + static_cast<std::size_t>(c)];
            }
        }
    }
    const std::size_t whole = plain.width / per_byte;
    const std::size_t rest = plain.width % per_byte;
    for (std::uint32_t y = 0; y < plain.height; ++y) {
        const std::uint8_t* in = stored->row(y);
        std::uint8_t* out = picture.row<std::uint8_t>(y).data();
        for (std::size_t at = 0; at < whole; ++at, out += byte_size) {
            // An index past the palette is for PDFium to judge.
            if (!valid[in[at]]) return std::nullopt;
            std::memcpy(out, bytes.data() + in[at] * byte_size, byte_size);
        }
        for (std::size_t i = 0; i < rest; ++i) {
            const unsigned index = sample_at(in + whole, i, plain.bits);
            if (index >= table.entries) return std::nullopt;
            std::memcpy(out + i * static_cast<std::size_t>(channels), table.colours.data() + 3 * index,
                        static_cast<std::size_t>(channels));
        }
    }
    return picture;
}

} // namespace ruvo
