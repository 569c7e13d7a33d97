// AVIF through libavif: the primary image's first frame, 8-bit or 16-bit RGB(A).

#include <memory>
#include <string>

#include <avif/avif.h>

#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"

namespace ruvo
{
namespace
{

// Lets the unique_ptr in decode_avif free the decoder on each way out, including the throws.
struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

[[noreturn]] void fail(avifResult result)
{
    throw decode_error("AVIF", avifResultToString(result));
}

// The container asks for its rotation first and its mirror second, like EXIF's
// orientations do; irot turns anticlockwise, imir mode 0 swaps top and bottom.
Orientation orientation_of(const avifImage& image)
{
    const bool rotated = (image.transformFlags & AVIF_TRANSFORM_IROT) != 0;
    const bool mirrored = (image.transformFlags & AVIF_TRANSFORM_IMIR) != 0;
    const unsigned turns = rotated ? image.irot.angle % 4u : 0u;
    if (!mirrored) {
        // Indexed by anticlockwise quarter turns, while the orientations count clockwise: one turn
        // anticlockwise is Rotate270.
        constexpr Orientation kTurn[] = {Orientation::Normal, Orientation::Rotate270, Orientation::Rotate180,
                                         Orientation::Rotate90};
        return kTurn[turns];
    }
    // A top-to-bottom mirror is a half turn followed by a left-to-right one.
    const bool left_right = image.imir.mode == 1;
    // Mode 0 adds the half turn to the container's own rotation. With one quarter turn that makes
    // 1 + 2 = 3, hence Rotate90FlipH; with two it makes 4 % 4 = 0, a plain FlipH.
    const unsigned total = left_right ? turns : (turns + 2) % 4;
    constexpr Orientation kTurnThenFlipH[] = {Orientation::FlipH, Orientation::Rotate270FlipH, Orientation::FlipV,
                                              Orientation::Rotate90FlipH};
    return kTurnThenFlipH[total];
}

} // namespace

DecodedPicture decode_avif(Bytes bytes)
{
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder) throw decode_error("AVIF", "out of memory");
    // The limits and ignore flags have to be set before avifDecoderParse, which acts on them.
    decoder->imageSizeLimit = static_cast<std::uint32_t>(kMaxPicturePixels);
    decoder->ignoreXMP = AVIF_TRUE;
    decoder->ignoreExif = AVIF_TRUE;
    avifResult result = avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size());
    if (result != AVIF_RESULT_OK) fail(result);
    result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK) fail(result);
    // Parsing has read the declared size but decoded no pixels yet, so an oversized picture is
    // refused before that work.
    check_picture_size(decoder->image->width, decoder->image->height);
    result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK) fail(result);

    // The image belongs to the decoder, so this reference is good only while the decoder lives;
    // whatever is returned has to be copied out.
    const avifImage& image = *decoder->image;
    check_picture_size(image.width, image.height);
    const bool alpha = image.alphaPlane != nullptr;
    const bool deep = image.depth > 8;
    DecodedPicture decoded;
    decoded.orientation = orientation_of(image);
    // An embedded ICC profile wins over the code points, which serve only when there is none.
    if (image.icc.size > 0)
        decoded.colour_profile.assign(image.icc.data, image.icc.data + image.icc.size);
    else
        decoded.colour_profile = profile_for_code_points(image.colorPrimaries, image.transferCharacteristics);
    decoded.picture = Picture::blank(image.width, image.height,
                                     deep ? (alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16)
                                          : (alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8));
    avifRGBImage rgb;
    // The defaults take size and depth from the image, so the fields below must be set after this
    // call or they would be overwritten.
    avifRGBImageSetDefaults(&rgb, &image);
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    // Samples of 10 or 12 bits are scaled up to the full 16-bit range, as the Rgb16 and Rgba16
    // layouts need.
    rgb.depth = deep ? 16 : 8;
    // libavif writes straight into the picture's own samples, so format, depth and row bytes must
    // agree with the layout chosen above.
    rgb.pixels = sample_bytes(decoded.picture);
    rgb.rowBytes = static_cast<std::uint32_t>(row_bytes(decoded.picture));
    result = avifImageYUVToRGB(&image, &rgb);
    if (result != AVIF_RESULT_OK) fail(result);
    return decoded;
}

} // namespace ruvo
