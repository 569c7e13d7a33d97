// WebP through libwebp: still pictures straight into the picture's buffer, animations
// through the demuxer's animation decoder (its first frame on the canvas).

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "picture/decode/codecs.h"
#include "picture/decode/exif_marker.h"

namespace ruvo
{
namespace
{

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Decodes the first frame of an animation as it appears on the full canvas, so `width` and
// `height` must be the canvas size from the file's features. The copy loop relies on them to stay
// within the decoder's buffer.
Picture first_frame(const WebPData& data, int width, int height, bool alpha)
{
    WebPAnimDecoderOptions options;
    // The call fails when the headers this was built with and the linked library disagree on their
    // interface version.
    if (WebPAnimDecoderOptionsInit(&options) == 0) throw decode_error("WebP", "unsupported library version");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw decode_error("WebP", "damaged animation");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The first call renders the first frame. The canvas it points to belongs to the decoder, so
    // the pixels are copied out before the decoder is destroyed on return.
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr)
        throw decode_error("WebP", "damaged first frame");
    Picture picture = Picture::blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                     alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    auto out = picture.data<std::uint8_t>();
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        // The canvas has four bytes a pixel either way. Without alpha the fourth is dropped: pixel
        // 5 is read from byte 20 and written to byte 15.
        if (alpha)
            std::memcpy(&out[i * 4], canvas + i * 4, 4);
        else
            std::memcpy(&out[i * 3], canvas + i * 4, 3);
    }
    return picture;
}

} // namespace

DecodedPicture decode_webp(Bytes bytes, const DecodeOptions& options)
{
    (void)options;
    WebPBitstreamFeatures features;
    // This parses only the headers, so the size is checked before any pixel memory is set aside.
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        throw decode_error("WebP", "not a WebP bitstream");
    if (features.width <= 0 || features.height <= 0) throw decode_error("WebP", "the picture has no pixels");
    check_picture_size(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));

    DecodedPicture decoded;
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    // A file the demuxer refuses loses only its EXIF block and colour profile here; its pixels are
    // still tried below.
    if (demux) {
        WebPChunkIterator chunk;
        // Chunks are numbered from 1, so this asks for the first EXIF chunk. The iterator is
        // released only when the lookup succeeded, and after its bytes have been used.
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk) != 0) {
            auto block = exif_from_chunk({chunk.chunk.bytes, chunk.chunk.size});
            if (block) {
                decoded.orientation = orientation_of_exif(*block);
                decoded.exif = std::move(block);
            }
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk) != 0) {
            decoded.colour_profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    // The plain decoding calls below do not take animated files, so these have to branch off
    // first.
    if (features.has_animation) {
        decoded.picture = first_frame(data, features.width, features.height, features.has_alpha != 0);
        return decoded;
    }
    const bool alpha = features.has_alpha != 0;
    decoded.picture =
        Picture::blank(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
                       alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    std::uint8_t* out = sample_bytes(decoded.picture);
    // libwebp is told the buffer's full size and the step between rows, and refuses to decode if
    // the picture would not fit.
    const std::size_t size = row_bytes(decoded.picture) * decoded.picture.height;
    const int stride = static_cast<int>(row_bytes(decoded.picture));
    // The call must match the layout chosen above, since it decides whether three or four bytes
    // are written for each pixel. Null means that decoding failed, and the partly filled picture
    // is dropped by the throw.
    const std::uint8_t* done = alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out, size, stride)
                                     : WebPDecodeRGBInto(bytes.data(), bytes.size(), out, size, stride);
    if (done == nullptr) throw decode_error("WebP", "damaged bitstream");
    return decoded;
}

} // namespace ruvo
