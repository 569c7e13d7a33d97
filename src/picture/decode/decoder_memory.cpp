#include "picture/decode/decoder_memory.h"

namespace ruvo
{

std::uint64_t decoder_bytes_per_pixel(PictureFormat format, std::uint32_t sample_bytes)
{
    // Measured on 8000 × 6000 pictures with the libheif and libavif of Debian 12, as the
    // largest resident size of a process that decodes one file the way the decoders here
    // do, less the picture's four channels:
    //   - libheif holds the HEVC decoder's frame, the image it copies that into, and its
    //     colour conversion's planar and interleaved pictures: 6.1 bytes a pixel at 8
    //     bits, 8.1 with alpha; 18.0 at 10 bits in 4:4:4, 21.8 in 4:2:0, 24.6 with alpha;
    //   - libavif holds the AV1 decoder's frame and its YUV planes while they are turned
    //     into the picture: 8.5 bytes a pixel at 8 bits in 4:4:4 with alpha, 12.5 at 10
    //     bits, 16.6 at 12 bits with alpha.
    // Each figure is rounded up with room for the worker's own few megabytes: whole
    // conversions to PNG peaked at 25.2 bytes a pixel for a 10-bit HEIF with alpha and
    // 17.2 for a 12-bit AVIF with alpha (picture_plan_bench).
    const bool deep = sample_bytes > 1;
    switch (format) {
    case PictureFormat::Heif:
        return deep ? 18 : 5;
    case PictureFormat::Avif:
        return deep ? 10 : 5;
    default:
        return 0;
    }
}

} // namespace ruvo
