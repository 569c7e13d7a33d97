#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ruvo::image
{

// "#rrggbb" or "rrggbb" in either letter case, as the bytes red, green, blue.
// Anything else throws EngineError::InvalidOptions "bad color " + the text as given.
std::array<std::uint8_t, 3> parse_color(std::string_view text);

} // namespace ruvo::image
