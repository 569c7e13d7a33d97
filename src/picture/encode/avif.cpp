/*
 * Encodes an 8-bit RGB or RGBA picture as AVIF through libavif. The pixels are checked for layout,
 * wrapped in an RGB descriptor without copying, converted to YUV planes in an image, and then
 * compressed by an encoder into a buffer that is copied to the returned string. Smart pointers own
 * libavif's objects, so a throw at any step releases them.
 */
#include "picture/encode/avif.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <avif/avif.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"
#include "runtime/fan_out.h"

namespace ruvo
{
namespace
{

// libavif's own default speed (0 slowest to 10): on photographs 12 % smaller files than
// speed 8 at the same quantizer; the encoder's threads pay for the time.
constexpr int kSpeed = 6;

// Callers pass null until an encoder exists; its diagnostics are appended only when they hold
// text.
[[noreturn]] void fail(avifResult result, const avifDiagnostics* diagnostics)
{
    std::string text = std::string("AVIF encoding failed: ") + avifResultToString(result);
    if (diagnostics != nullptr && diagnostics->error[0] != '\0') text += std::string(" (") + diagnostics->error + ")";
    throw EngineError::message(text);
}

} // namespace

int avif_quantizer(int quality)
{
    // Adding 50 before dividing rounds to nearest: quality 80 gives (20 * 63 + 50) / 100 = 13,
    // while 100 gives 0 and 0 gives 63.
    const int q = std::clamp(quality, 0, 100);
    return ((100 - q) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

std::string encode_avif(const Picture& picture, int quality, std::optional<std::string_view> exif)
{
    require_layout(picture, {PixelLayout::Rgb8, PixelLayout::Rgba8}, "the AVIF");
    const std::unique_ptr<avifImage, decltype(&avifImageDestroy)> image(
        avifImageCreate(picture.width, picture.height, 8, AVIF_PIXEL_FORMAT_YUV444), avifImageDestroy);
    if (!image) fail(AVIF_RESULT_OUT_OF_MEMORY, nullptr);

    const PixelRows rows = pixel_rows(picture);
    avifRGBImage rgb;
    // Takes the size from the image and resets the other fields, so the assignments below must
    // follow it.
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = picture.has_alpha() ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    // libavif only reads from it while converting.
    rgb.pixels = const_cast<std::uint8_t*>(rows.pixels);
    rgb.rowBytes = static_cast<std::uint32_t>(rows.stride);
    if (const avifResult result = avifImageRGBToYUV(image.get(), &rgb); result != AVIF_RESULT_OK) fail(result, nullptr);
    if (exif) avifImageSetMetadataExif(image.get(), reinterpret_cast<const std::uint8_t*>(exif->data()), exif->size());

    const std::unique_ptr<avifEncoder, decltype(&avifEncoderDestroy)> encoder(avifEncoderCreate(), avifEncoderDestroy);
    if (!encoder) fail(AVIF_RESULT_OUT_OF_MEMORY, nullptr);
    encoder->speed = kSpeed;
    encoder->maxThreads = static_cast<int>(thread_share());
    const int quantizer = avif_quantizer(quality);
    // Equal minimum and maximum leave the encoder no range to vary the quantizer in.
    encoder->minQuantizer = quantizer;
    encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = quantizer;
    encoder->maxQuantizerAlpha = quantizer;

    avifRWData output = AVIF_DATA_EMPTY;
    // Declared after the buffer it frees, so it runs first, on failure as well as after the result
    // is copied.
    const std::unique_ptr<avifRWData, decltype(&avifRWDataFree)> output_owner(&output, avifRWDataFree);
    if (const avifResult result = avifEncoderWrite(encoder.get(), image.get(), &output); result != AVIF_RESULT_OK)
        fail(result, &encoder->diag);
    return {reinterpret_cast<const char*>(output.data), output.size};
}

} // namespace ruvo
