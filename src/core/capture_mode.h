#pragma once
// The kinds of screen capture: what the user asked for when a capture starts, by a
// button or a global shortcut.

#include <array>
#include <cstdint>
#include <string_view>

namespace ruvo
{

enum class CaptureMode : std::uint8_t { Image, Text, Color, Record, Gif, Pick, Scroll };
inline constexpr std::array<std::string_view, 7> kCaptureModeNames{"image", "text", "color", "record",
                                                                   "gif",   "pick", "scroll"};

std::string_view capture_mode_name(CaptureMode mode);
// Case-sensitive names; anything else is InvalidOptions "unknown variant `x`, expected one of ...".
CaptureMode parse_capture_mode(std::string_view name);

} // namespace ruvo
