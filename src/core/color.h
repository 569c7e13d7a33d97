#pragma once
// Colours as the options write them.

#include <array>
#include <cstdint>
#include <string_view>

namespace ruvo
{

// "#rrggbb" or "rrggbb" in either letter case, as the three bytes red, green, blue.
// Anything else is refused with InvalidOptions "bad color {text}".
std::array<std::uint8_t, 3> parse_color(std::string_view text);

} // namespace ruvo
