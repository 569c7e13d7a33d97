// Icon files: a directory of images, each a PNG file or a bitmap without its file
// header. Only the largest (then the deepest) is read.

#include <algorithm>
#include <iterator>

#include "picture/decode/dib_read.h"
#include "picture/decode/le_reader.h"

namespace ruvo
{

Picture read_ico(Bytes bytes)
{
    const LeReader in(bytes, "ICO");
    const std::uint16_t type = in.u16(2);
    const std::uint16_t count = in.u16(4);
    if (in.u16(0) != 0 || (type != 1 && type != 2)) throw decode_error("ICO", "not an icon file");
    if (count == 0) throw decode_error("ICO", "the icon holds no image");
    std::uint64_t best = 0;
    std::uint64_t best_area = 0;
    unsigned best_bits = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = 6 + i * 16;
        // A side of 0 stands for 256.
        const std::uint64_t width = in.u8(entry) == 0 ? 256 : in.u8(entry);
        const std::uint64_t height = in.u8(entry + 1) == 0 ? 256 : in.u8(entry + 1);
        const unsigned bits = in.u16(entry + 6);
        const std::uint64_t area = width * height;
        if (i == 0 || area > best_area || (area == best_area && bits > best_bits)) {
            best = entry;
            best_area = area;
            best_bits = bits;
        }
    }
    const std::uint64_t size = in.u32(best + 8);
    const std::uint64_t offset = in.u32(best + 12);
    if (!in.has(offset, size)) throw decode_error("ICO", "an image lies outside the file");
    const Bytes image = in.from(offset).first(static_cast<std::size_t>(size));
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), image.begin()))
        return decode_png(image, {}).picture;
    return read_dib({image, std::nullopt, true, "ICO"});
}

} // namespace ruvo
