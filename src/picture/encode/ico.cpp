#include "picture/encode/ico.h"

#include <cstdint>

#include "core/error.h"
#include "picture/encode/little_endian.h"
#include "picture/encode/pixel_rows.h"
#include "picture/encode/png.h"

namespace ruvo
{
namespace
{

constexpr std::uint32_t kMaxSide = 256;
constexpr std::uint32_t kDirectorySize = 6;
constexpr std::uint32_t kEntrySize = 16;

void check_side(const char* name, std::uint32_t value)
{
    if (value < 1 || value > kMaxSide)
        throw EngineError::message(std::string("the image ") + name + " must be `1..=256`, got " +
                                   std::to_string(value));
}

} // namespace

void check_icon_size(std::uint32_t width, std::uint32_t height)
{
    check_side("width", width);
    check_side("height", height);
}

std::string encode_ico(const Picture& picture)
{
    require_layout(picture, {PixelLayout::Rgba8}, "the ICO");
    check_icon_size(picture.width, picture.height);
    const std::string png = encode_png(picture, std::nullopt);

    std::string out;
    out.reserve(kDirectorySize + kEntrySize + png.size());
    put_u16_le(out, 0); // reserved
    put_u16_le(out, 1); // an icon, not a cursor
    put_u16_le(out, 1); // one entry
    // A side of 256 is written as 0, the byte's only spare value.
    out += static_cast<char>(picture.width & 0xFF);
    out += static_cast<char>(picture.height & 0xFF);
    out += '\0';         // no palette
    out += '\0';         // reserved
    put_u16_le(out, 1);  // colour planes
    put_u16_le(out, 32); // bits per pixel
    put_u32_le(out, static_cast<std::uint32_t>(png.size()));
    put_u32_le(out, kDirectorySize + kEntrySize);
    out += png;
    return out;
}

} // namespace ruvo
