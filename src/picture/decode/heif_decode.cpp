// HEIC and HEIF through libheif: the primary image, interleaved 8-bit RGB(A), or
// 16-bit for pictures deeper than 8 bits.

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"

namespace ruvo
{
namespace
{

// These deleters hand each libheif object back to its own release function, so an exception on the
// way frees what a unique_ptr already holds.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// libheif answers with a status instead of throwing; a failed one becomes the HEIF decode error
// here.
void check(const heif_error& error)
{
    if (error.code != heif_error_Ok) throw decode_error("HEIF", error.message != nullptr ? error.message : "error");
}

// libheif refuses sides past this itself; the pixel cap is checked separately.
constexpr int kMaxSide = 65536;

// The profile the file states its colours in: an ICC profile, or one made from its
// colour code points; empty when it states none (or sRGB's).
std::vector<std::uint8_t> colour_profile_of(const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
        // A profile that is empty or cannot be read counts as none, so it does not stop the
        // picture itself from being decoded.
        if (icc.empty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
        return icc;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || raw == nullptr) return {};
        // libheif allocates this struct and leaves freeing it to the caller, so it is owned before
        // the profile is built from it.
        const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
        return profile_for_code_points(nclx->color_primaries, nclx->transfer_characteristics);
    }
    default:
        return {};
    }
}

} // namespace

DecodedPicture decode_heif(Bytes bytes, bool auto_orient)
{
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context) throw decode_error("HEIF", "out of memory");
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    // Nothing is copied, so libheif goes on reading from the caller's buffer, which must stay
    // alive and unchanged until the context is freed at the end of this function.
    check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr));
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &raw_handle));
    const std::unique_ptr<const heif_image_handle, HandleDeleter> handle(raw_handle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) throw decode_error("HEIF", "the picture has no pixels");
    // Checked before decoding, so that an oversized picture is refused before its pixels are
    // unpacked.
    check_picture_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const bool deep = bits > 8;
    constexpr bool kLittle = std::endian::native == std::endian::little;
    // Deep samples are asked for in the machine's own byte order, because the rows are copied as
    // bytes and then read as uint16_t without swapping. A 10-bit picture with alpha takes 8 bytes
    // a pixel, an 8-bit one without alpha 3. The layout chosen for the picture below must match
    // this choice.
    const heif_chroma chroma =
        !deep   ? (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
        : alpha ? (kLittle ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE)
                : (kLittle ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    // With auto_orient libheif applies the file's own rotation, mirroring and cropping while it
    // decodes; otherwise the pixels come as stored. The orientation returned is Normal in both
    // cases.
    options->ignore_transformations = auto_orient ? 0 : 1;
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, chroma, options.get()));
    const std::unique_ptr<const heif_image, ImageDeleter> image(raw_image);

    // The picture is sized from the decoded image, since the handle reports the size after the
    // file's transformations and the decode may have ignored them. A picture stored as 4000 by
    // 3000 with a quarter turn is 3000 by 4000 by its handle. The pixel cap is therefore checked
    // again.
    const int out_width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int out_height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (out_width <= 0 || out_height <= 0) throw decode_error("HEIF", "the picture has no pixels");
    check_picture_size(static_cast<std::uint64_t>(out_width), static_cast<std::uint64_t>(out_height));
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr) throw decode_error("HEIF", "no interleaved plane");
    Picture picture = Picture::blank(static_cast<std::uint32_t>(out_width), static_cast<std::uint32_t>(out_height),
                                     deep ? (alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16)
                                          : (alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8));
    const std::size_t line = row_bytes(picture);
    // Rows in the plane lie stride bytes apart and may be padded, while the picture's rows are
    // packed, so they are copied one at a time. With a stride below line the copy would run past
    // the plane's last row.
    if (stride < 0 || static_cast<std::size_t>(stride) < line) throw decode_error("HEIF", "unexpected plane stride");
    for (std::uint32_t y = 0; y < picture.height; ++y)
        std::memcpy(sample_bytes(picture) + y * line, plane + std::size_t{y} * static_cast<std::size_t>(stride), line);
    if (deep) {
        // The samples come at the file's depth (0 to 1023 for 10 bits); the layout's range is 16 bits.
        const int depth = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        // The highest sample value at this depth: 1023 for 10 bits, 4095 for 12. A depth outside 1
        // to 15 gives 65535, which leaves the samples as they are.
        const std::uint32_t top = depth > 0 && depth < 16 ? (1u << depth) - 1 : 65535u;
        // Adding top / 2 rounds to the nearest value: at 10 bits 512 becomes (512 * 65535 + 511) /
        // 1023 = 32800, and 1023 becomes 65535. The largest sum, 65535 * 65535 + 32767, still fits
        // in 32 bits. The minimum caps samples that lie above top.
        for (std::uint16_t& sample : picture.data<std::uint16_t>())
            sample = static_cast<std::uint16_t>(std::min<std::uint32_t>(65535u, (sample * 65535u + top / 2) / top));
    }
    // The pixels are still in the file's own colours; the profile goes along so that the caller
    // can convert them.
    return {std::move(picture), Orientation::Normal, std::nullopt, colour_profile_of(handle.get())};
}

} // namespace ruvo
