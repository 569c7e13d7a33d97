#pragma once
// The monitors of the desktop, in the order the X server lists them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/screen_rect.h"

namespace ruvo
{

class X11Display;

struct Monitor {
    std::uint32_t index = 0; // position in the list, from 0
    std::string name;        // the output's name ("DP-1"), or "screen-N" when the server gives none
    std::int32_t x = 0;      // top-left corner on the desktop, physical pixels
    std::int32_t y = 0;
    std::uint32_t width = 0; // physical resolution
    std::uint32_t height = 0;
    double scale = 1.0;   // logical-to-physical factor of the desktop (Xft.dpi / 96)
    bool primary = false; // exactly one monitor of a list is primary

    ScreenRect rect() const { return ScreenRect{x, y, width, height}; }
    bool operator==(const Monitor&) const = default;
};

// XRandR's monitors; Xinerama's screens when the server has no RandR 1.5; the whole
// screen when it has neither. Never empty.
std::vector<Monitor> query_monitors(X11Display& display);

// The list as every caller sees it: indexes from 0 in list order, and one primary
// monitor (the first one marked so, else the first of all).
std::vector<Monitor> number_monitors(std::vector<Monitor> monitors);

// The desktop's scale from the X resources text (RESOURCE_MANAGER): its Xft.dpi over
// 96, or 1 when it has none that reads as a positive number.
double scale_from_resources(std::string_view resources);

} // namespace ruvo
