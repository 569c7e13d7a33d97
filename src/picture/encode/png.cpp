#include "picture/encode/png.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <vector>

#include <png.h>

#include "core/error.h"
#include "picture/colour/grey_form.h"
#include "picture/encode/pixel_rows.h"
#include "picture/png_errors.h"

namespace ruvo
{
namespace
{

// The colours of a palette picture, with the opacity of each (a tRNS chunk) when some is
// below 255, and the picture's rows as packed indices.
struct Palette {
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    std::vector<std::uint8_t> indices;
    int bit_depth = 8;
    std::size_t stride = 0;
};

struct PngWrite {
    std::string* bytes;
    char message[256];
};

// How the file is written beyond its pixels; plain data, since libpng leaves by longjmp.
struct PngSettings {
    int level = -1;   // zlib's level; -1 leaves libpng's default
    int filters = -1; // PNG_FILTER_* bits; -1 leaves libpng's default
    const std::string_view* exif = nullptr;
    const Palette* palette = nullptr; // the rows are indices into it
};

// Pictures: zlib's default level 6 with the filter chosen row by row. Measured on
// photos and artwork, level 1 wrote files 7 to 26 % larger than ImageMagick's; level 6
// is within 1 % of them, and level 9 saves under 2 % more for two to eight times the time.
constexpr PngSettings kPicture{6, PNG_ALL_FILTERS, nullptr};

// Rendered pages are mostly flat colour with sharp edges (text, lines) and sometimes
// photographs. Measured on both: deflate level 3 choosing between no filter (best on
// text) and the Up filter (best on photographs) writes files smaller than libpng's
// defaults do, in a third of the time on text and a sixth on photographs.
constexpr PngSettings kPage{3, PNG_FILTER_NONE | PNG_FILTER_UP, nullptr};

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWrite*>(png_get_io_ptr(png));
    state->bytes->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

int colour_type(int channels)
{
    switch (channels) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
        return PNG_COLOR_TYPE_RGB;
    default:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

// The libpng part; an error leaves it by longjmp, so it holds no C++ objects of its own.
bool write_png(const PixelRows& picture, const PngSettings& settings, PngWrite* state)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, state, png_keep_error<PngWrite>, png_ignore_warning);
    if (png == nullptr) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, state, append_bytes, no_flush);
    if (settings.level >= 0) png_set_compression_level(png, settings.level);
    if (settings.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    const Palette* palette = settings.palette;
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : colour_type(picture.channels), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_set_PLTE(png, info, palette->colours.data(), static_cast<int>(palette->colours.size()));
        if (!palette->alpha.empty())
            png_set_tRNS(png, info, palette->alpha.data(), static_cast<int>(palette->alpha.size()), nullptr);
    }
    if (settings.exif != nullptr) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(settings.exif->size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(settings.exif->data())));
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples most significant byte first.
    if (picture.bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, picture.row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string encode_rows(const PixelRows& picture, const PngSettings& settings)
{
    std::string bytes;
    PngWrite state{&bytes, {}};
    if (!write_png(picture, settings, &state))
        throw EngineError::message(std::string("PNG encoding failed: ") + state.message);
    return bytes;
}

// Grey pictures of few levels (16 at most, as text, line art and two-tone scans have),
// or grey with alpha of at most 256 pairs, as a palette of those: indices of 1, 2 or 4
// bits, or 8 bits for one sample where grey with alpha has two. Entries are sorted
// translucent first, so the tRNS chunk stops at the last of them.
std::optional<Palette> grey_palette(const Picture& grey)
{
    if (grey.layout != PixelLayout::Grey8 && grey.layout != PixelLayout::GreyAlpha8) return std::nullopt;
    const bool alpha = grey.layout == PixelLayout::GreyAlpha8;
    const std::size_t most = alpha ? 256 : 16;
    const auto samples = grey.data<std::uint8_t>();
    const int channels = grey.channels();
    // Each entry as (255 − alpha) × 256 + grey, so that sorting from the top puts opaque
    // entries last.
    const auto key = [&](std::size_t pixel) {
        const std::uint8_t* at = samples.data() + pixel * channels;
        return alpha ? (255u - at[1]) << 8 | at[0] : unsigned{at[0]};
    };
    std::vector<bool> seen(1 << 16);
    std::vector<unsigned> keys;
    const std::size_t pixels = std::size_t{grey.width} * grey.height;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const unsigned k = key(pixel);
        if (seen[k]) continue;
        if (keys.size() == most) return std::nullopt;
        seen[k] = true;
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end(), std::greater<>());
    Palette palette;
    std::vector<std::uint8_t> index_of(1 << 16);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto value = static_cast<png_byte>(keys[i] & 0xFF);
        const auto opacity = static_cast<png_byte>(255 - (keys[i] >> 8));
        palette.colours.push_back({value, value, value});
        if (opacity != 255) palette.alpha.resize(i + 1, opacity);
        index_of[keys[i]] = static_cast<std::uint8_t>(i);
    }
    palette.bit_depth = keys.size() <= 2 ? 1 : keys.size() <= 4 ? 2 : keys.size() <= 16 ? 4 : 8;
    const int per_byte = 8 / palette.bit_depth;
    palette.stride = (std::size_t{grey.width} + per_byte - 1) / per_byte;
    palette.indices.assign(palette.stride * grey.height, 0);
    for (std::uint32_t y = 0; y < grey.height; ++y) {
        std::uint8_t* row = palette.indices.data() + palette.stride * y;
        for (std::uint32_t x = 0; x < grey.width; ++x) {
            const unsigned index = index_of[key(std::size_t{y} * grey.width + x)];
            const int shift = 8 - palette.bit_depth * (static_cast<int>(x % per_byte) + 1);
            row[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
        }
    }
    return palette;
}

} // namespace

std::string encode_png(const RgbaView& picture)
{
    return encode_rows(pixel_rows(picture), kPage);
}

std::string encode_png(const Picture& picture, std::optional<std::string_view> exif)
{
    PngSettings settings = kPicture;
    settings.exif = exif ? &*exif : nullptr;
    return encode_rows(pixel_rows(picture), settings);
}

std::string encode_smallest_png(const Picture& picture, std::optional<std::string_view> exif)
{
    const std::optional<Picture> grey = grey_form(picture);
    const Picture& written = grey ? *grey : picture;
    std::string bytes = encode_png(written, exif);
    const std::optional<Palette> palette = grey_palette(written);
    if (!palette) return bytes;
    PngSettings settings = kPicture;
    settings.exif = exif ? &*exif : nullptr;
    settings.palette = &*palette;
    // libpng's advice for palette pictures: their rows compress best unfiltered.
    settings.filters = PNG_FILTER_NONE;
    const PixelRows rows{palette->indices.data(), written.width, written.height, palette->stride, 1,
                         palette->bit_depth};
    std::string indexed = encode_rows(rows, settings);
    return indexed.size() < bytes.size() ? indexed : bytes;
}

} // namespace ruvo
