/*
 * Encodes an 8-bit RGB or RGBA picture as lossy WebP in memory. encode_webp validates the settings
 * and the size, imports the pixels into a libwebp frame and lets the encoder append its output to
 * a memory writer. Without EXIF the writer's bytes are the result; otherwise with_exif puts them
 * through the muxer to add the chunk. Scoped owners release the frame and the writer on return and
 * on a throw alike.
 */
#include "picture/encode/webp.h"

#include <algorithm>
#include <memory>

#include <webp/encode.h>
#include <webp/mux.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"

namespace ruvo
{
namespace
{

// libwebp reports only a code; these are its meanings in words.
const char* error_text(WebPEncodingError code)
{
    switch (code) {
    case VP8_ENC_OK:
        return "no error";
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "out of memory while flushing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER:
        return "a required parameter is missing";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
        return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the picture's width or height is outside 1 to 16383";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        return "the first partition is larger than 512 KiB";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "a partition is larger than 16 MiB";
    case VP8_ENC_ERROR_BAD_WRITE:
        return "the output could not be written";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would be larger than 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT:
        return "aborted";
    case VP8_ENC_ERROR_LAST:
        // This marks the end of the enumeration and is no error of its own; it shares the fallback
        // with values outside the list.
        break;
    }
    return "unknown error";
}

[[noreturn]] void fail(const char* text)
{
    throw EngineError::message(std::string("WebP encoding failed: ") + text);
}

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The encoded picture wrapped again with an EXIF chunk, in the extended file layout.
std::string with_exif(const WebPMemoryWriter& encoded, std::string_view exif)
{
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) fail(error_text(VP8_ENC_ERROR_OUT_OF_MEMORY));
    // The 0 passed as copy_data below makes the mux refer to these bytes instead of copying them,
    // so the encoded picture and the EXIF block must stay alive until assembly is done.
    const WebPData image{encoded.mem, encoded.size};
    const WebPData block{reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size()};
    // Starts empty so that the clear on the failure path has nothing to free when a step before
    // assembly fails.
    WebPData assembled{nullptr, 0};
    if (WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK ||
        WebPMuxSetChunk(mux.get(), "EXIF", &block, 0) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        WebPDataClear(&assembled);
        fail("the EXIF block could not be added");
    }
    std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

} // namespace

std::string encode_webp(const Picture& picture, int quality, std::optional<std::string_view> exif)
{
    require_layout(picture, {PixelLayout::Rgb8, PixelLayout::Rgba8}, "the WebP");
    WebPConfig config;
    // libwebp accepts quality 0 to 100, so 101 ends here as an invalid configuration.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality)) || !WebPValidateConfig(&config))
        fail(error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));

    WebPPicture frame;
    if (!WebPPictureInit(&frame)) fail(error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    const std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> frame_owner(&frame, WebPPictureFree);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const std::unique_ptr<WebPMemoryWriter, decltype(&WebPMemoryWriterClear)> writer_owner(&writer,
                                                                                           WebPMemoryWriterClear);
    // libwebp takes int sizes; its own check refuses anything past 16,383 a side.
    frame.width = static_cast<int>(std::min<std::uint32_t>(picture.width, 1 << 20));
    frame.height = static_cast<int>(std::min<std::uint32_t>(picture.height, 1 << 20));
    // The cap of 1 << 20 keeps a huge side positive as an int: 3,000,000,000 becomes 1,048,576 and
    // is refused here, before the import allocates planes for it.
    if (frame.width > WEBP_MAX_DIMENSION || frame.height > WEBP_MAX_DIMENSION)
        fail(error_text(VP8_ENC_ERROR_BAD_DIMENSION));
    frame.writer = WebPMemoryWrite;
    frame.custom_ptr = &writer;

    const PixelRows rows = pixel_rows(picture);
    const int stride = static_cast<int>(rows.stride);
    const bool imported = picture.has_alpha() ? WebPPictureImportRGBA(&frame, rows.pixels, stride)
                                              : WebPPictureImportRGB(&frame, rows.pixels, stride);
    // An import that fails without setting a code is reported as lack of memory, not as "no
    // error".
    if (!imported) fail(error_text(frame.error_code == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : frame.error_code));
    if (!WebPEncode(&config, &frame)) fail(error_text(frame.error_code));
    // The test is for presence, not length. Both returns build their string before writer_owner
    // frees the encoded bytes.
    if (exif) return with_exif(writer, *exif);
    return {reinterpret_cast<const char*>(writer.mem), writer.size};
}

} // namespace ruvo
