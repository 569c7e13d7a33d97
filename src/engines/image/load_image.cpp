#include "engines/image/load_image.h"

#include "engines/image/image_formats.h"
#include "engines/image/image_steps.h"
#include "engines/image/resize_plan.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/exif/exif_block.h"

namespace ruvo
{
namespace
{

// The layout of the same channels at 8 bits a sample.
PixelLayout eight_bit_layout(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Grey16:
        return PixelLayout::Grey8;
    case PixelLayout::GreyAlpha16:
        return PixelLayout::GreyAlpha8;
    case PixelLayout::Rgb16:
    case PixelLayout::RgbF32:
        return PixelLayout::Rgb8;
    case PixelLayout::Rgba16:
    case PixelLayout::RgbaF32:
        return PixelLayout::Rgba8;
    default:
        return layout;
    }
}

bool turns_quarter(Orientation orientation)
{
    return orientation == Orientation::Rotate90 || orientation == Orientation::Rotate270 ||
           orientation == Orientation::Rotate90FlipH || orientation == Orientation::Rotate270FlipH;
}

// The size of a picture decoded at `width` × `height` as the resize step meets it.
PictureSize upright_size(const ImageOptions& options, std::uint32_t width, std::uint32_t height,
                         Orientation orientation)
{
    const bool across = (options.auto_orient && turns_quarter(orientation)) != (options.rotate % 180 == 90);
    return across ? PictureSize{height, width} : PictureSize{width, height};
}

} // namespace

LoadedImage load_image(const std::filesystem::path& input, const ImageOptions& options, const CancelFn& cancelled)
{
    // A JPEG that the resize shrinks a lot is decoded smaller, and then resampled to
    // exactly the size the resize makes of the whole picture.
    std::optional<PictureSize> shrunk_target;
    const auto jpeg_shrink = [&options, &shrunk_target](std::uint32_t width, std::uint32_t height,
                                                        Orientation orientation) {
        const DecodeShrink shrink = plan_decode_shrink(options, upright_size(options, width, height, orientation));
        if (shrink.factor > 1) shrunk_target = shrink.target;
        return shrink.factor;
    };
    const ImageFormatRow& format = image_format_row(options.format);
    const DecodeOptions decode{.read_exif = options.keep_metadata && format.keeps_exif,
                               .auto_orient = options.auto_orient,
                               .cancelled = cancelled,
                               .jpeg_shrink = jpeg_shrink};
    DecodedPicture decoded = load_picture_file(input, decode);
    ImageOptions step_options = options;
    if (shrunk_target) step_options.resize = ResizeExact{shrunk_target->width, shrunk_target->height, Fit::Stretch};

    Picture picture = std::move(decoded.picture);
    // A format that is written at 8 bits: a deeper picture drops to 8 bits as soon as
    // it is decoded (its decoded samples freed at once), so the steps after hold half
    // the bytes and the encoder makes no copy of its own.
    if (!format.keeps_deep_samples) {
        const PixelLayout eight_bits = eight_bit_layout(picture.layout);
        picture = into_layout(std::move(picture), eight_bits);
    }
    StepModels no_models; // the load steps run no network
    StepInputs inputs{step_options, no_models, decoded.orientation};
    picture = run_image_steps(StepStage::Load, inputs, std::move(picture));

    // The pixels are upright now: a viewer must not turn them a second time. Without
    // autoOrient the block goes out as read, so viewers still apply its orientation.
    if (decoded.exif && options.auto_orient) exif_set_upright(*decoded.exif);
    return {std::move(picture), std::move(decoded.exif)};
}

} // namespace ruvo
