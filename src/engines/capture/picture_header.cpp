#include "engines/capture/picture_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error.h"
#include "picture/decode/decoder_memory.h"
#include "picture/decode/ico_directory.h"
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

// Far more than any reader here needs at the start of a file: a JPEG's size may follow
// its metadata.
constexpr std::size_t kHeadBytes = 256 * 1024;

// The image an icon is read as, by its own header: a PNG's, or a bitmap's, whose height
// counts the mask below the picture too.
std::optional<DeclaredSize> ico_size(const ReadFileBytes& read, Bytes head)
{
    IcoImagePlace place;
    try {
        place = chosen_ico_image(head);
    } catch (const EngineError&) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> image =
        read(place.offset, static_cast<std::size_t>(std::min<std::uint64_t>(place.size, 64)));
    if (sniff_picture_format(image) == PictureFormat::Png) return png_size(image);
    if (image.size() >= 12 && le32(image, 0) == 12) return DeclaredSize{le16(image, 4), le16(image, 6) / 2, 1};
    if (image.size() < 12) return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(image, 4));
    const auto height = static_cast<std::int32_t>(le32(image, 8));
    return DeclaredSize{static_cast<std::uint64_t>(std::llabs(width)),
                        static_cast<std::uint64_t>(std::llabs(height)) / 2, 1};
}

// The first image directory: ImageWidth, ImageLength and the deepest of BitsPerSample,
// whose values lie elsewhere in the file when there are more than two. BigTIFF files
// are not followed.
std::optional<DeclaredSize> tiff_size(const ReadFileBytes& read, Bytes head)
{
    if (head.size() < 8) return std::nullopt;
    const bool big_endian = head[0] == 'M';
    const auto u16 = [big_endian](Bytes b, std::size_t at) { return big_endian ? be16(b, at) : le16(b, at); };
    const auto u32 = [big_endian](Bytes b, std::size_t at) { return big_endian ? be32(b, at) : le32(b, at); };
    if (u16(head, 2) != 42) return std::nullopt;
    const std::uint64_t directory = u32(head, 4);
    const std::vector<std::uint8_t> count = read(directory, 2);
    if (count.size() < 2) return std::nullopt;
    const std::size_t entries = u16(count, 0);
    const std::vector<std::uint8_t> table = read(directory + 2, entries * 12);
    if (entries == 0 || table.size() < entries * 12) return std::nullopt;
    constexpr std::uint32_t kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258;
    constexpr std::uint32_t kShort = 3, kLong = 4;
    DeclaredSize size;
    std::uint32_t bits = 1;
    for (std::size_t entry = 0; entry < table.size(); entry += 12) {
        const std::uint32_t tag = u16(table, entry);
        const std::uint32_t type = u16(table, entry + 2);
        const std::uint32_t values = u32(table, entry + 4);
        const std::uint32_t value = type == kLong ? u32(table, entry + 8) : u16(table, entry + 8);
        if (tag == kImageWidth) size.width = value;
        if (tag == kImageLength) size.height = value;
        if (tag != kBitsPerSample || type != kShort || values == 0) continue;
        const std::size_t read_values = std::min<std::uint32_t>(values, 16);
        const std::vector<std::uint8_t> list =
            values <= 2 ? std::vector<std::uint8_t>(table.begin() + static_cast<std::ptrdiff_t>(entry + 8),
                                                    table.begin() + static_cast<std::ptrdiff_t>(entry + 8 + 2 * values))
                        : read(u32(table, entry + 8), read_values * 2);
        for (std::size_t at = 0; at + 2 <= list.size(); at += 2)
            bits = std::max(bits, u16(list, at));
    }
    if (size.width == 0 || size.height == 0) return std::nullopt;
    size.sample_bytes = bits > 16 ? 4 : bits > 8 ? 2 : 1;
    return size;
}

// One box of an ISO media file: its type and what it holds after its header.
struct MediaBox {
    std::string type;
    Bytes body;
};

// The boxes one after another in `bytes`; a box that claims more than there is ends the list.
std::vector<MediaBox> boxes_in(Bytes bytes)
{
    std::vector<MediaBox> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = be32(bytes, at);
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > bytes.size()) break;
            size = std::uint64_t{be32(bytes, at + 8)} << 32 | be32(bytes, at + 12);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) break;
        boxes.push_back({std::string(reinterpret_cast<const char*>(bytes.data() + at + 4), 4),
                         bytes.subspan(at + header, static_cast<std::size_t>(size) - header)});
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

// The item properties of the file's `meta` box, found among the top-level boxes by their
// headers alone, so that a `meta` box after the picture data is found too.
std::optional<std::vector<std::uint8_t>> heif_meta(const ReadFileBytes& read)
{
    // Metadata boxes are kilobytes; past this the file is not read as a picture anyway.
    constexpr std::uint64_t kMostMetaBytes = 4 << 20;
    constexpr int kMostTopBoxes = 64;
    std::uint64_t at = 0;
    for (int box = 0; box < kMostTopBoxes; ++box) {
        const std::vector<std::uint8_t> header = read(at, 16);
        if (header.size() < 8) return std::nullopt;
        std::uint64_t size = be32(header, 0);
        if (size == 1) {
            if (header.size() < 16) return std::nullopt;
            size = std::uint64_t{be32(header, 8)} << 32 | be32(header, 12);
        }
        if (has_text(header, 4, "meta")) {
            if (size == 0) size = kMostMetaBytes;
            if (size > kMostMetaBytes) return std::nullopt;
            return read(at, static_cast<std::size_t>(size));
        }
        if (size < 8) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

std::optional<DeclaredSize> heif_size(const ReadFileBytes& read, PictureFormat format)
{
    const std::optional<std::vector<std::uint8_t>> meta = heif_meta(read);
    if (!meta) return std::nullopt;
    const std::vector<MediaBox> top = boxes_in(*meta);
    // `meta` and `ispe` are full boxes: a version and flags come first.
    if (top.empty() || top.front().type != "meta" || top.front().body.size() < 4) return std::nullopt;
    DeclaredSize size;
    std::uint32_t bits = 0;
    for (const MediaBox& properties : boxes_in(top.front().body.subspan(4))) {
        if (properties.type != "iprp") continue;
        for (const MediaBox& container : boxes_in(properties.body)) {
            if (container.type != "ipco") continue;
            for (const MediaBox& property : boxes_in(container.body)) {
                if (property.type == "ispe" && property.body.size() >= 12) {
                    const std::uint64_t width = be32(property.body, 4);
                    const std::uint64_t height = be32(property.body, 8);
                    if (width * height > size.width * size.height) size = {width, height, 1};
                }
                if (property.type == "pixi" && property.body.size() >= 5) {
                    const std::size_t channels = property.body[4];
                    for (std::size_t c = 0; c < channels && 5 + c < property.body.size(); ++c)
                        bits = std::max<std::uint32_t>(bits, property.body[5 + c]);
                }
            }
        }
    }
    if (size.width == 0 || size.height == 0) return std::nullopt;
    size.sample_bytes = bits == 0 || bits > 8 ? 2 : 1;
    size.decoder_bytes_per_pixel = decoder_bytes_per_pixel(format, size.sample_bytes);
    return size;
}

} // namespace

std::optional<DeclaredSize> declared_file_picture_size(const ReadFileBytes& read, std::string_view extension)
{
    const auto declared = [&]() -> std::optional<DeclaredSize> {
        const std::vector<std::uint8_t> head = read(0, kHeadBytes);
        if (extension == "avif" || extension == "heic" || extension == "heif")
            return heif_size(read, has_avif_brand(head) ? PictureFormat::Avif : PictureFormat::Heif);
        std::optional<PictureFormat> format = sniff_picture_format(head);
        if (!format) format = format_from_extension(extension, head);
        if (format == PictureFormat::Ico) return ico_size(read, head);
        if (format == PictureFormat::Tiff) return tiff_size(read, head);
        return declared_picture_size(head);
    }();
    // A picture without pixels is refused by its decoder before it takes any memory.
    if (declared && (declared->width == 0 || declared->height == 0)) return std::nullopt;
    return declared;
}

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
