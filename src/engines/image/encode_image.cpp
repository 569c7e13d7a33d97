#include "engines/image/encode_image.h"

#include <stdexcept>
#include <string_view>

#include "core/color.h"
#include "engines/image/images_pdf.h"
#include "picture/colour/grey_form.h"
#include "picture/convert.h"
#include "picture/encode/avif.h"
#include "picture/encode/bmp.h"
#include "picture/encode/ico.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"
#include "picture/encode/tiff.h"
#include "picture/encode/webp.h"

namespace ruvo
{
namespace
{

// The picture in `layout`: itself when it has it already, else a converted copy kept
// in `holder`, so each output converts at most once.
const Picture& in_layout(const Picture& picture, PixelLayout layout, std::optional<Picture>& holder)
{
    if (picture.layout == layout) return picture;
    return holder.emplace(convert_picture(picture, layout));
}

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

std::optional<std::string_view> view_of(const std::optional<std::string>& exif)
{
    if (!exif) return std::nullopt;
    return std::string_view(*exif);
}

std::string one_page_pdf(const Picture& flat, int quality)
{
    const PdfPagePicture page{encode_jpeg_bytes(flat, quality, std::nullopt), flat.width, flat.height};
    return write_images_pdf({&page, 1});
}

} // namespace

std::string encode_image(const Picture& picture, const std::optional<std::string>& exif, const ImageOptions& options)
{
    const auto background = parse_color(options.background);
    const int quality = options.quality;
    std::optional<Picture> holder;
    switch (options.format) {
    case ImageFormat::Jpg:
        return encode_jpeg(in_grey_form(flatten_on_background(picture, background)), quality, view_of(exif));
    case ImageFormat::Png:
        return encode_smallest_png(in_layout(picture, png_layout(picture), holder), view_of(exif));
    case ImageFormat::Webp:
        return encode_webp(in_layout(picture, rgb_or_rgba8(picture), holder), quality, view_of(exif));
    case ImageFormat::Avif:
        return encode_avif(in_layout(picture, rgb_or_rgba8(picture), holder), quality, view_of(exif));
    case ImageFormat::Bmp:
        return encode_bmp(flatten_on_background(picture, background));
    case ImageFormat::Tiff:
        return encode_tiff(in_layout(picture, rgb_or_rgba8(picture), holder));
    case ImageFormat::Ico:
        check_icon_size(picture.width, picture.height);
        return encode_ico(in_layout(picture, PixelLayout::Rgba8, holder));
    case ImageFormat::Pdf:
        return one_page_pdf(flatten_on_background(picture, background), quality);
    }
    throw std::logic_error("unknown image format");
}

Picture flatten_on_background(const Picture& picture, std::array<std::uint8_t, 3> background)
{
    if (!picture.has_alpha()) return convert_picture(picture, PixelLayout::Rgb8);
    std::optional<Picture> holder;
    const Picture& rgba = in_layout(picture, PixelLayout::Rgba8, holder);
    Picture flat = Picture::unfilled(picture.width, picture.height, PixelLayout::Rgb8);
    const auto from = rgba.data<std::uint8_t>();
    const auto to = flat.data<std::uint8_t>();
    for (std::size_t pixel = 0, count = std::size_t{picture.width} * picture.height; pixel < count; ++pixel) {
        const unsigned alpha = from[pixel * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned value = from[pixel * 4 + c] * alpha + background[c] * (255 - alpha) + 127;
            to[pixel * 3 + c] = static_cast<std::uint8_t>(value / 255);
        }
    }
    return flat;
}

std::string encode_jpeg_bytes(const Picture& rgb, int quality, const std::optional<std::string>& exif)
{
    return encode_jpeg(rgb, quality, view_of(exif));
}

} // namespace ruvo
