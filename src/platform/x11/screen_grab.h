#pragma once
// Pictures of the screen as it is now: a rectangle of the desktop, or one pixel.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/x11/screen_rect.h"

namespace ruvo
{

class X11Display;

// A grabbed picture: 8 bits per channel in the order red, green, blue, alpha, alpha
// always 255; rows top to bottom, each `stride` bytes long (width × 4, no padding).
struct ScreenPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> rgba;
};

// The pixels of `area` (desktop coordinates), through shared memory when the server
// offers it and a plain image request otherwise. An area that is empty or not wholly
// on the screen, a pixel layout we cannot read, or a refused request is an
// EngineError::message with the reason.
ScreenPixels grab_area(X11Display& display, const ScreenRect& area);

// The colour (red, green, blue) of one pixel of the desktop.
std::array<std::uint8_t, 3> read_pixel(X11Display& display, std::int32_t x, std::int32_t y);

} // namespace ruvo
