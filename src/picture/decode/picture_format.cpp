/*
 * Names a picture's format from its signature bytes or, separately, from the extension of its
 * name. Both lookups return nothing when they find no match, leaving the next step to the caller.
 * The byte tests share one bounds-checked prefix comparison, so short or empty input fails to
 * match. An avif, heic or heif extension does not settle the format alone: the brands in the ftyp
 * box choose between Avif and Heif.
 */
#include "picture/decode/picture_format.h"

#include <algorithm>
#include <array>

namespace ruvo
{
namespace
{

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0)
{
    if (bytes.size() < at + prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace

std::optional<PictureFormat> sniff_picture_format(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return PictureFormat::Jpeg;
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n"sv)) return PictureFormat::Png;
    if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return PictureFormat::Gif;
    // The sv literals carry their length, so the zero bytes inside these signatures are compared
    // too; a plain C string would end at the first one.
    if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv)) return PictureFormat::Tiff;
    if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return PictureFormat::Webp;
    if (starts_with(bytes, "BM"sv)) return PictureFormat::Bmp;
    if (starts_with(bytes, "\0\0\1\0"sv)) return PictureFormat::Ico;
    return std::nullopt;
}

bool has_avif_brand(std::span<const std::uint8_t> bytes)
{
    if (!starts_with(bytes, "ftyp", 4)) return false;
    // The box states its size in four big-endian bytes, capped here to the bytes at hand. A size
    // of 00 00 00 1C is 28, so the loop tests brands at 8, 16, 20 and 24.
    const std::size_t box =
        std::min<std::size_t>(bytes.size(), std::size_t{bytes[0]} << 24 | std::size_t{bytes[1]} << 16 |
                                                std::size_t{bytes[2]} << 8 | bytes[3]);
    bool avif = false;
    // The major brand at 8, the minor version at 12, then the compatible brands.
    for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
        if (starts_with(bytes, "avif", at) || starts_with(bytes, "avis", at)) avif = true;
        for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx"}) {
            // One HEVC brand outweighs an AVIF brand found earlier, so an AVIF match cannot end
            // the loop.
            if (starts_with(bytes, hevc, at)) return false;
        }
    }
    return avif;
}

std::optional<PictureFormat> format_from_extension(std::string_view extension, std::span<const std::uint8_t> bytes)
{
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif")
        return PictureFormat::Jpeg;
    if (extension == "png") return PictureFormat::Png;
    if (extension == "gif") return PictureFormat::Gif;
    if (extension == "tif" || extension == "tiff") return PictureFormat::Tiff;
    if (extension == "webp") return PictureFormat::Webp;
    if (extension == "bmp" || extension == "dib") return PictureFormat::Bmp;
    if (extension == "ico") return PictureFormat::Ico;
    if (extension == "avif" || extension == "heic" || extension == "heif")
        return has_avif_brand(bytes) ? PictureFormat::Avif : PictureFormat::Heif;
    return std::nullopt;
}

} // namespace ruvo
