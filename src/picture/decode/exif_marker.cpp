/*
 * Cuts the EXIF block out of a JPEG segment or an image chunk and reads the orientation it
 * records. Both extractors take a block only when it starts with a byte-order mark, and they
 * return a copy, so the result outlives the bytes it came from.
 */
#include "picture/decode/exif_marker.h"

#include "picture/exif/exif_block.h"

namespace ruvo
{
namespace
{

// The length is given because the literal holds zero bytes; without it the view would end after
// "Exif".
constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

bool has_byte_order(std::string_view block)
{
    return block.starts_with("II") || block.starts_with("MM");
}

} // namespace

std::optional<std::string> exif_from_app1(std::span<const std::uint8_t> segment)
{
    const std::string_view text(reinterpret_cast<const char*>(segment.data()), segment.size());
    if (!text.starts_with(kExifPrefix)) return std::nullopt;
    const std::string_view block = text.substr(kExifPrefix.size());
    if (!has_byte_order(block)) return std::nullopt;
    return std::string(block);
}

std::optional<std::string> exif_from_chunk(std::span<const std::uint8_t> chunk)
{
    std::string_view block(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    if (block.starts_with(kExifPrefix)) block.remove_prefix(kExifPrefix.size());
    if (!has_byte_order(block)) return std::nullopt;
    return std::string(block);
}

Orientation orientation_of_exif(std::string_view block)
{
    return orientation_from_exif(exif_orientation(block).value_or(1));
}

} // namespace ruvo
