/*
 * Picks one entry from an icon file's directory by its stated size and depth, reading through
 * LeReader so that a truncated directory throws. The place returned is as the file states it, so
 * the caller must check it against the file's size.
 */
#include "picture/decode/ico_directory.h"

#include "picture/decode/le_reader.h"

namespace ruvo
{

IcoImagePlace chosen_ico_image(Bytes bytes)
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
        // The first entry is taken unconditionally, and a full tie keeps the earlier one: 32 by 32
        // at 32 bits replaces 32 by 32 at 8 bits, but not the other way round.
        if (i == 0 || area > best_area || (area == best_area && bits > best_bits)) {
            best = entry;
            best_area = area;
            best_bits = bits;
        }
    }
    return {in.u32(best + 12), in.u32(best + 8)};
}

} // namespace ruvo
