/*
 * Sends a picture to the encoder in its format's row, with the options reduced to a parsed
 * background and a quality. Control passes through the row's function pointer, and the encoders
 * there call back the layout, flattening and JPEG helpers below for the pixel work.
 */
#include "engines/image/encode_image.h"

#include <string_view>

#include "core/color.h"
#include "engines/image/image_formats.h"
#include "picture/convert.h"
#include "picture/encode/jpeg.h"

namespace ruvo
{
namespace
{

std::optional<std::string_view> view_of(const std::optional<std::string>& exif)
{
    if (!exif) return std::nullopt;
    return std::string_view(*exif);
}

} // namespace

std::string encode_image(const Picture& picture, const std::optional<std::string>& exif, const ImageOptions& options)
{
    const EncodeSettings settings{parse_color(options.background), options.quality};
    return image_format_row(options.format).encode(picture, view_of(exif), settings);
}

const Picture& picture_in_layout(const Picture& picture, PixelLayout layout, std::optional<Picture>& holder)
{
    // The result refers to `picture` or to what `holder` contains, so both must outlive its use.
    if (picture.layout == layout) return picture;
    return holder.emplace(convert_picture(picture, layout));
}

Picture flatten_on_background(const Picture& picture, std::array<std::uint8_t, 3> background)
{
    if (!picture.has_alpha()) return convert_picture(picture, PixelLayout::Rgb8);
    std::optional<Picture> holder;
    const Picture& rgba = picture_in_layout(picture, PixelLayout::Rgba8, holder);
    Picture flat = Picture::unfilled(picture.width, picture.height, PixelLayout::Rgb8);
    const auto from = rgba.data<std::uint8_t>();
    const auto to = flat.data<std::uint8_t>();
    for (std::size_t pixel = 0, count = std::size_t{picture.width} * picture.height; pixel < count; ++pixel) {
        const unsigned alpha = from[pixel * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to the nearest value: 101 at alpha 128 over black gives 12928 +
            // 127 = 13055, and 13055 / 255 = 51, where plain truncation would give 50. The largest
            // sum, 65152, still divides to 255.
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
