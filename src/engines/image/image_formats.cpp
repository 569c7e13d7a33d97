#include "engines/image/image_formats.h"

#include <algorithm>
#include <array>

#include "engines/image/encode_image.h"
#include "engines/image/images_pdf.h"
#include "picture/colour/grey_form.h"
#include "picture/convert.h"
#include "picture/encode/avif.h"
#include "picture/encode/bmp.h"
#include "picture/encode/ico.h"
#include "picture/encode/png.h"
#include "picture/encode/tiff.h"
#include "picture/encode/webp.h"

namespace ruvo
{
namespace
{

using Exif = std::optional<std::string_view>;

PixelLayout rgb_or_rgba8(const Picture& picture)
{
    return picture.has_alpha() ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
}

// PNG keeps 8- and 16-bit pictures at their depth; float ones become 8-bit.
PixelLayout png_layout(const Picture& picture)
{
    return layout_sample_type(picture.layout) == SampleType::F32 ? rgb_or_rgba8(picture) : picture.layout;
}

// A grey picture's JPEG holds luma alone: the same pixels without two components of
// chroma that are flat anyway.
Picture in_grey_form(Picture flat)
{
    std::optional<Picture> grey = grey_form(flat);
    return grey ? std::move(*grey) : std::move(flat);
}

// Each encoder converts the picture at most once.

std::string write_jpg(const Picture& picture, Exif exif, const EncodeSettings& settings)
{
    return encode_jpeg(in_grey_form(flatten_on_background(picture, settings.background)), settings.quality, exif);
}

std::string write_png(const Picture& picture, Exif exif, const EncodeSettings&)
{
    std::optional<Picture> holder;
    return encode_smallest_png(picture_in_layout(picture, png_layout(picture), holder), exif);
}

std::string write_webp(const Picture& picture, Exif exif, const EncodeSettings& settings)
{
    std::optional<Picture> holder;
    return encode_webp(picture_in_layout(picture, rgb_or_rgba8(picture), holder), settings.quality, exif);
}

std::string write_avif(const Picture& picture, Exif exif, const EncodeSettings& settings)
{
    std::optional<Picture> holder;
    return encode_avif(picture_in_layout(picture, rgb_or_rgba8(picture), holder), settings.quality, exif);
}

std::string write_bmp(const Picture& picture, Exif, const EncodeSettings& settings)
{
    return encode_bmp(flatten_on_background(picture, settings.background));
}

std::string write_tiff(const Picture& picture, Exif, const EncodeSettings&)
{
    std::optional<Picture> holder;
    return encode_tiff(picture_in_layout(picture, rgb_or_rgba8(picture), holder));
}

std::string write_ico(const Picture& picture, Exif, const EncodeSettings&)
{
    check_icon_size(picture.width, picture.height);
    std::optional<Picture> holder;
    return encode_ico(picture_in_layout(picture, PixelLayout::Rgba8, holder));
}

// One page holding the picture as a JPEG.
std::string write_pdf(const Picture& picture, Exif, const EncodeSettings& settings)
{
    const Picture flat = flatten_on_background(picture, settings.background);
    const PdfPagePicture page{encode_jpeg_bytes(flat, settings.quality, std::nullopt), flat.width, flat.height};
    return write_images_pdf({&page, 1});
}

constexpr std::uint32_t kIconSide = 256;

// Bytes per pixel: webp its YUV and alpha planes, and the lossless coding of the alpha
// plane; avif its YUV planes and the AV1 encoder's frames; jpg, bmp and pdf the picture
// flattened to RGB, and the file; tiff the uncompressed file and its copy on the way
// out; ico an RGBA copy (at most 256 pixels a side); png the compressed file.
constexpr std::array<ImageFormatRow, 8> kFormats{{
    // format, name, extension, keeps EXIF, deep samples, largest side, files called,
    // encodes in worker, encoder bytes per pixel, encoder
    {ImageFormat::Jpg, "jpg", "jpg", true, false, std::nullopt, "", false, 6, write_jpg},
    {ImageFormat::Png, "png", "png", true, true, std::nullopt, "", false, 3, write_png},
    {ImageFormat::Webp, "webp", "webp", true, false, std::nullopt, "", false, 10, write_webp},
    {ImageFormat::Avif, "avif", "avif", true, false, std::nullopt, "", true, 20, write_avif},
    {ImageFormat::Bmp, "bmp", "bmp", false, false, std::nullopt, "", false, 6, write_bmp},
    {ImageFormat::Tiff, "tiff", "tiff", false, false, std::nullopt, "", false, 6, write_tiff},
    {ImageFormat::Ico, "ico", "ico", false, false, kIconSide, "icons", false, 4, write_ico},
    {ImageFormat::Pdf, "pdf", "pdf", false, false, std::nullopt, "", false, 6, write_pdf},
}};

// A row is found by its format's value.
static_assert([] {
    for (std::size_t index = 0; index < kFormats.size(); ++index) {
        if (kFormats[index].format != static_cast<ImageFormat>(index)) return false;
    }
    return true;
}());

constexpr auto kFormatNames = [] {
    std::array<std::string_view, kFormats.size()> names{};
    std::ranges::transform(kFormats, names.begin(), &ImageFormatRow::name);
    return names;
}();

} // namespace

const ImageFormatRow& image_format_row(ImageFormat format)
{
    return kFormats.at(static_cast<std::size_t>(format));
}

std::span<const std::string_view> image_format_names()
{
    return kFormatNames;
}

std::string_view image_format_name(ImageFormat format)
{
    return image_format_row(format).name;
}

std::string_view image_format_extension(ImageFormat format)
{
    return image_format_row(format).extension;
}

} // namespace ruvo
