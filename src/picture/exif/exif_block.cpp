#include "picture/exif/exif_block.h"

#include <cstdint>

namespace ruvo
{
namespace
{

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads the block's numbers in its own byte order, every read checked against its end.
class BlockReader
{
  public:
    explicit BlockReader(std::string_view block) : block_(block), big_endian_(block.starts_with("MM")) {}

    std::optional<std::uint32_t> number(std::size_t at, std::size_t width) const
    {
        if (at > block_.size() || block_.size() - at < width) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<std::uint8_t>(block_[at + (big_endian_ ? i : width - 1 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }
    bool big_endian() const { return big_endian_; }

  private:
    std::string_view block_;
    bool big_endian_;
};

// Where the value of the first directory's orientation entry lies (two bytes), or
// nothing when the block is not a TIFF structure, has no such entry, or it lies outside.
std::optional<std::size_t> orientation_value_at(std::string_view block)
{
    if (!block.starts_with(std::string_view("II*\0", 4)) && !block.starts_with(std::string_view("MM\0*", 4)))
        return std::nullopt;
    const BlockReader reader(block);
    const auto directory = reader.number(4, 4);
    if (!directory) return std::nullopt;
    const auto count = reader.number(*directory, 2);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = std::size_t{*directory} + 2 + std::size_t{i} * 12;
        const auto tag = reader.number(entry, 2);
        if (!tag) return std::nullopt;
        if (*tag != kOrientationTag) continue;
        const auto type = reader.number(entry + 2, 2);
        const auto items = reader.number(entry + 4, 4);
        if (type != kShortType || items != 1u) return std::nullopt;
        if (!reader.number(entry + 8, 2)) return std::nullopt;
        return entry + 8;
    }
    return std::nullopt;
}

} // namespace

std::optional<unsigned> exif_orientation(std::string_view block)
{
    const auto at = orientation_value_at(block);
    if (!at) return std::nullopt;
    return BlockReader(block).number(*at, 2);
}

void exif_set_upright(std::string& block)
{
    const auto at = orientation_value_at(block);
    if (!at) return;
    const bool big_endian = BlockReader(block).big_endian();
    block[*at] = big_endian ? '\0' : '\1';
    block[*at + 1] = big_endian ? '\1' : '\0';
}

} // namespace ruvo
