#include "engines/capture/picture_header.h"

#include <cstdlib>
#include <cstring>

#include "picture/decode/picture_format.h"

namespace ruvo
{
namespace
{

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be16(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t be32(Bytes b, std::size_t at)
{
    return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le16(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at + 1]} << 8 | b[at];
}
std::uint32_t le24(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at + 2]} << 16 | le16(b, at);
}
std::uint32_t le32(Bytes b, std::size_t at)
{
    return std::uint32_t{b[at + 3]} << 24 | le24(b, at);
}

bool has_text(Bytes b, std::size_t at, const char* text)
{
    const std::size_t length = std::strlen(text);
    return b.size() >= at + length && std::memcmp(b.data() + at, text, length) == 0;
}

// Signature, then the IHDR chunk: width, height, bit depth.
std::optional<DeclaredSize> png_size(Bytes b)
{
    if (b.size() < 25 || !has_text(b, 12, "IHDR")) return std::nullopt;
    return DeclaredSize{be32(b, 16), be32(b, 20), b[24] == 16 ? 2u : 1u};
}

// The first start-of-frame segment: precision, height, width.
std::optional<DeclaredSize> jpeg_size(Bytes b)
{
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length follows
            at += 2;
            continue;
        }
        const std::uint32_t length = be16(b, at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            return DeclaredSize{be16(b, at + 7), be16(b, at + 5), b[at + 4] > 8 ? 2u : 1u};
        }
        if (length < 2 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// The logical screen the first frame is drawn on.
std::optional<DeclaredSize> gif_size(Bytes b)
{
    if (b.size() < 10) return std::nullopt;
    return DeclaredSize{le16(b, 6), le16(b, 8), 1};
}

// The DIB header after the 14-byte file header: the old 12-byte core header has 16-bit
// sides, every later one 32-bit signed sides (a negative height is a top-down picture).
std::optional<DeclaredSize> bmp_size(Bytes b)
{
    if (b.size() < 26) return std::nullopt;
    if (le32(b, 14) == 12) return DeclaredSize{le16(b, 18), le16(b, 20), 1};
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    return DeclaredSize{static_cast<std::uint64_t>(std::llabs(width)), static_cast<std::uint64_t>(std::llabs(height)),
                        1};
}

// The first chunk: a lossy frame, a lossless one or the extended header's canvas.
std::optional<DeclaredSize> webp_size(Bytes b)
{
    if (b.size() < 30) return std::nullopt;
    if (has_text(b, 12, "VP8 ")) return DeclaredSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF, 1};
    if (has_text(b, 12, "VP8L")) {
        const std::uint32_t bits = le32(b, 21);
        return DeclaredSize{(bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1, 1};
    }
    if (has_text(b, 12, "VP8X")) return DeclaredSize{le24(b, 24) + 1u, le24(b, 27) + 1u, 1};
    return std::nullopt;
}

} // namespace

std::optional<DeclaredSize> declared_picture_size(Bytes bytes)
{
    const auto format = sniff_picture_format(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case PictureFormat::Png:
        return png_size(bytes);
    case PictureFormat::Jpeg:
        return jpeg_size(bytes);
    case PictureFormat::Gif:
        return gif_size(bytes);
    case PictureFormat::Bmp:
        return bmp_size(bytes);
    case PictureFormat::Webp:
        return webp_size(bytes);
    default:
        return std::nullopt;
    }
}

std::uint64_t decoded_bytes_bound(const DeclaredSize& size)
{
    const std::uint64_t per_pixel = std::uint64_t{4} * size.sample_bytes;
    if (size.width != 0 && size.height > UINT64_MAX / per_pixel / size.width) return UINT64_MAX;
    return size.width * size.height * per_pixel;
}

} // namespace ruvo
