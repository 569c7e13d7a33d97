/*
 * Reads a colour as three pairs of hexadecimal digits, throwing rather than returning a partly
 * filled result.
 */
#include "core/color.h"

#include <string>

#include "core/error.h"
#include "text/utf8.h"

namespace ruvo
{
std::array<std::uint8_t, 3> parse_color(std::string_view text)
{
    std::string_view digits = text;
    if (digits.starts_with('#')) digits.remove_prefix(1);
    std::array<std::uint8_t, 3> rgb{};
    bool ok = digits.size() == 6;
    for (std::size_t i = 0; ok && i < 3; ++i) {
        const int high = hex_digit_value(digits[2 * i]);
        const int low = hex_digit_value(digits[2 * i + 1]);
        ok = high >= 0 && low >= 0;
        // "ff8000" gives 15 * 16 + 15 = 255, then 128, then 0. After a bad digit the stored value
        // is meaningless, but the throw below discards it.
        rgb[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!ok) throw EngineError::invalid_options("bad color " + std::string(text));
    return rgb;
}

} // namespace ruvo
