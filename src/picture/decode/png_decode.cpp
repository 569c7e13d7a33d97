// PNG through libpng. libpng reports errors by longjmp, so the code that runs while
// an error can strike lives in functions holding no C++ objects.

#include <bit>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>

#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"
#include "picture/decode/exif_marker.h"
#include "picture/png_errors.h"

namespace ruvo
{
namespace
{

struct PngRead {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char message[256];
    png_structp png;
    png_infop info;
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bit_depth;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PngRead*>(png_get_io_ptr(png));
    if (state->size - state->at < length) png_error(png, "the file ends too early");
    std::memcpy(out, state->data + state->at, length);
    state->at += length;
}

bool read_header(PngRead* state)
{
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, png_keep_error<PngRead>, png_ignore_warning);
    if (state->png == nullptr) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(state->png)) != 0) return false;
    png_set_read_fn(state->png, state, read_bytes);
    // The size cap is checked again with the header's numbers; these stop libpng itself
    // from trusting a huge header or piling up ancillary chunks.
    png_set_user_limits(state->png, kMaxPicturePixels, kMaxPicturePixels);
    png_set_chunk_cache_max(state->png, 1000);
    png_set_chunk_malloc_max(state->png, 16u << 20);
    png_read_info(state->png, state->info);
    png_structp png = state->png;
    png_infop info = state->info;
    const int color = png_get_color_type(png, info);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    state->channels = png_get_channels(png, info);
    state->bit_depth = png_get_bit_depth(png, info);
    return true;
}

bool read_rows(PngRead* state, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(state->png)) != 0) return false;
    png_read_image(state->png, rows);
    png_read_end(state->png, state->info);
    return true;
}

PixelLayout layout_for(int channels, bool sixteen)
{
    switch (channels) {
    case 1:
        return sixteen ? PixelLayout::Grey16 : PixelLayout::Grey8;
    case 2:
        return sixteen ? PixelLayout::GreyAlpha16 : PixelLayout::GreyAlpha8;
    case 3:
        return sixteen ? PixelLayout::Rgb16 : PixelLayout::Rgb8;
    default:
        return sixteen ? PixelLayout::Rgba16 : PixelLayout::Rgba8;
    }
}

class PngReadGuard
{
  public:
    explicit PngReadGuard(PngRead& state) : state_(state) {}
    ~PngReadGuard() { png_destroy_read_struct(&state_.png, &state_.info, nullptr); }
    PngReadGuard(const PngReadGuard&) = delete;
    PngReadGuard& operator=(const PngReadGuard&) = delete;

  private:
    PngRead& state_;
};

} // namespace

namespace
{

// libpng sizes a chunk's buffer by the length the chunk declares, before it reads the
// chunk: one damaged length in a file of a few hundred bytes would ask for gigabytes.
// No chunk of a whole file runs past its end, so such a file is refused first.
void check_chunk_lengths(Bytes bytes)
{
    for (std::size_t at = 8; at <= bytes.size() && bytes.size() - at >= 8;) {
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
        if (length > bytes.size() - at - 8) throw decode_error("PNG", "a chunk runs past the end of the file");
        at += std::size_t{length} + 12;
    }
}

// A picture without a profile but with a gAMA chunk (and maybe cHRM) states its colours
// with those; viewers that read them show it so, so it is brought into sRGB as a
// picture with a profile is. An sRGB chunk says the picture is sRGB whatever the others say.
std::vector<std::uint8_t> gamma_profile(png_structp png, png_infop info, PixelLayout layout)
{
    double gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_sRGB) || !png_get_valid(png, info, PNG_INFO_gAMA) ||
        png_get_gAMA(png, info, &gamma) == 0)
        return {};
    std::optional<Chromaticities> chromaticities;
    Chromaticities c{};
    if (png_get_valid(png, info, PNG_INFO_cHRM) && png_get_cHRM(png, info, &c.white_x, &c.white_y, &c.red_x, &c.red_y,
                                                                &c.green_x, &c.green_y, &c.blue_x, &c.blue_y) != 0)
        chromaticities = c;
    const bool grey = layout_channels(layout) <= 2;
    return profile_for_png_gamma(gamma, chromaticities, grey);
}

} // namespace

DecodedPicture decode_png(Bytes bytes, const DecodeOptions& options)
{
    check_chunk_lengths(bytes);
    PngRead state{bytes.data(), bytes.size(), 0, {}, nullptr, nullptr, 0, 0, 0, 0};
    const PngReadGuard guard(state);
    if (!read_header(&state)) throw decode_error("PNG", state.message);
    check_picture_size(state.width, state.height);
    if (state.channels < 1 || state.channels > 4 || (state.bit_depth != 8 && state.bit_depth != 16))
        throw decode_error("PNG", "unexpected sample format");
    DecodedPicture decoded;
    decoded.picture = Picture::blank(state.width, state.height, layout_for(state.channels, state.bit_depth == 16));
    Picture& picture = decoded.picture;
    std::vector<png_bytep> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = sample_bytes(picture) + std::size_t{y} * row_bytes(picture);
    if (!read_rows(&state, rows.data())) throw decode_error("PNG", state.message);
    png_charp profile_name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    if (png_get_iCCP(state.png, state.info, &profile_name, &compression, &profile, &profile_length) != 0 &&
        profile != nullptr)
        decoded.colour_profile.assign(profile, profile + profile_length);
    else
        decoded.colour_profile = gamma_profile(state.png, state.info, picture.layout);
    png_bytep exif = nullptr;
    png_uint_32 exif_length = 0;
    if (png_get_eXIf_1(state.png, state.info, &exif_length, &exif) != 0 && exif != nullptr) {
        auto block = exif_from_chunk({exif, exif_length});
        if (block) {
            decoded.orientation = orientation_of_exif(*block);
            if (options.read_exif) decoded.exif = std::move(block);
        }
    }
    return decoded;
}

} // namespace ruvo
