#include "picture/encode/png.h"

#include <bit>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"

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
    bool fast = false;
    const std::string_view* exif = nullptr;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWrite*>(png_get_io_ptr(png));
    state->bytes->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

[[noreturn]] void escape_on_error(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngWrite*>(png_get_error_ptr(png));
    std::strncpy(state->message, text, sizeof state->message - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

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
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, escape_on_error, ignore_warning);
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
    if (settings.fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    }
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, colour_type(picture.channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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

} // namespace

std::string encode_png(const RgbaView& picture)
{
    return encode_rows(pixel_rows(picture), {});
}

std::string encode_png(const Picture& picture, std::optional<std::string_view> exif)
{
    return encode_rows(pixel_rows(picture), {true, exif ? &*exif : nullptr});
}

} // namespace ruvo
