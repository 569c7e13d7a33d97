#include "engines/image/load_image.h"

#include "engines/image/resize_plan.h"
#include "engines/image/transform_image.h"
#include "picture/decode/load_picture.h"
#include "picture/exif/exif_block.h"
#include "picture/transform/orient.h"

namespace ruvo
{

bool format_keeps_exif(ImageFormat format)
{
    return format == ImageFormat::Jpg || format == ImageFormat::Png || format == ImageFormat::Webp ||
           format == ImageFormat::Avif;
}

LoadedImage load_image(const std::filesystem::path& input, const ImageOptions& options)
{
    const DecodeOptions decode{.read_exif = options.keep_metadata && format_keeps_exif(options.format),
                               .auto_orient = options.auto_orient};
    DecodedPicture decoded = load_picture_file(input, decode);

    Picture picture = std::move(decoded.picture);
    if (options.auto_orient) picture = apply_orientation(std::move(picture), decoded.orientation);
    picture = transform_image(std::move(picture), options.crop, options.rotate, options.flip_h, options.flip_v);
    const ResizePlan plan = plan_resize(options.resize, {picture.width, picture.height}, options.format);
    picture = apply_resize(std::move(picture), plan);

    // The pixels are upright now: a viewer must not turn them a second time. Without
    // autoOrient the block goes out as read, so viewers still apply its orientation.
    if (decoded.exif && options.auto_orient) exif_set_upright(*decoded.exif);
    return {std::move(picture), std::move(decoded.exif)};
}

} // namespace ruvo
