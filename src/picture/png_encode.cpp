/*
 * Writes an RGBA view as a PNG into a string through libpng. encode_png owns the string and a
 * PngWrite state, which libpng hands back to the write and error callbacks. write_png returns
 * false on failure, and only then, out of reach of longjmp, does encode_png throw.
 */
#include "picture/png_encode.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/error.h"

namespace ruvo
{
namespace
{

struct PngWrite {
    std::string* bytes;
    char message[256];
};

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWrite*>(png_get_io_ptr(png));
    state->bytes->append(reinterpret_cast<const char*>(data), length);
}

// Given a null function instead, libpng would use its stdio flush, and the pointer it holds here
// is no FILE.
void no_flush(png_structp) {}

[[noreturn]] void escape_on_error(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngWrite*>(png_get_error_ptr(png));
    // Text past 255 characters is cut; the last byte stays the zero that encode_png put there,
    // since strncpy may not add one.
    std::strncpy(state->message, text, sizeof state->message - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The libpng part; an error leaves it by longjmp, so it holds no C++ objects of its own.
bool write_png(const RgbaView& picture, PngWrite* state)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, escape_on_error, ignore_warning);
    if (png == nullptr) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // png and info get their values before setjmp and stay unchanged until a jump, so both can be
    // destroyed after it.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, state, append_bytes, no_flush);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, picture.row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string encode_png(const RgbaView& picture)
{
    std::string bytes;
    PngWrite state{&bytes, {}};
    if (!write_png(picture, &state)) throw EngineError::message(std::string("PNG encoding failed: ") + state.message);
    return bytes;
}

} // namespace ruvo
