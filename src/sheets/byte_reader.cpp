/*
 * Turns the raw bytes of binary records into UTF-8 text and doubles, working only on values
 * already taken from the record.
 */
#include "sheets/byte_reader.h"

#include "text/utf8.h"

namespace ruvo::sheets
{

void append_utf16le(std::string& out, std::string_view units)
{
    append_utf16(out, units.size() / 2, [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                     (static_cast<unsigned char>(units[2 * i + 1]) << 8));
    });
}

double decode_rk(std::uint32_t rk)
{
    double value = 0;
    // Bit 1 picks the integer form, bit 0 the division: 495 is 123 * 4 + 3, so it gives 1.23.
    if (rk & 0x2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2); // arithmetic shift keeps the sign
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x1) ? value / 100 : value;
}

} // namespace ruvo::sheets
