#include "picture/encode/png.h"

#include <bit>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"
#include "picture/png_errors.h"

namespace ruvo
{
namespace
{

struct PngWrite {
    std::string* bytes;
    char message[256];
};

// How the file is written beyond its pixels; plain data, since libpng leaves by longjmp.
struct PngSettings {
    int level = -1;          // zlib's level; -1 leaves libpng's default
    int filters = -1;        // PNG_FILTER_* bits; -1 leaves libpng's default
    bool drop_alpha = false; // four channels in memory, written as RGB
    const std::string_view* exif = nullptr;
};

// Pictures: zlib's default level 6 with the filter chosen row by row. Measured on
// photos and artwork, level 1 wrote files 7 to 26 % larger than ImageMagick's; level 6
// is within 1 % of them, and level 9 saves under 2 % more for two to eight times the time.
constexpr PngSettings kPicture{6, PNG_ALL_FILTERS, false, nullptr};

// Rendered pages are mostly flat colour with sharp edges (text, lines) and sometimes
// photographs. Measured on both: deflate level 3 choosing between no filter (best on
// text) and the Up filter (best on photographs) writes files smaller than libpng's
// defaults do, in a third of the time on text and a sixth on photographs.
constexpr PngSettings kPage{3, PNG_FILTER_NONE | PNG_FILTER_UP, false, nullptr};

bool is_opaque(const PixelRows& picture)
{
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.row(y);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (row[x * 4 + 3] != 255) return false;
        }
    }
    return true;
}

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
    const int written_channels = settings.drop_alpha ? 3 : picture.channels;
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, colour_type(written_channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (settings.exif != nullptr) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(settings.exif->size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(settings.exif->data())));
    }
    png_write_info(png, info);
    if (settings.drop_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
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

} // namespace

std::string encode_png(const RgbaView& picture)
{
    const PixelRows rows = pixel_rows(picture);
    PngSettings settings = kPage;
    settings.drop_alpha = is_opaque(rows);
    return encode_rows(rows, settings);
}

std::string encode_png(const Picture& picture, std::optional<std::string_view> exif)
{
    PngSettings settings = kPicture;
    settings.exif = exif ? &*exif : nullptr;
    return encode_rows(pixel_rows(picture), settings);
}

} // namespace ruvo
