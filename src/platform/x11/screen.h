#pragma once
// The desktop as screen capture sees it: its monitors, pictures of it, the windows on
// it and the room the panels leave. One interface, so that the capture code does not
// know which system draws the screen, and so that tests can lay out the monitors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/monitors.h"
#include "platform/x11/screen_grab.h"
#include "platform/x11/screen_rect.h"
#include "platform/x11/window_list.h"

namespace ruvo
{

// Not thread-safe: one thread uses a screen at a time (the capture opens one per grab).
class Screen
{
  public:
    virtual ~Screen() = default;

    // Indexes from 0 in the system's order, exactly one primary; never empty from the
    // system (a layout a test gives may be).
    virtual std::vector<Monitor> monitors() = 0;
    // The pixels of a desktop rectangle as they are now; EngineError::message on failure.
    virtual ScreenPixels grab(const ScreenRect& area) = 0;
    // The colour (red, green, blue) of one desktop pixel.
    virtual std::array<std::uint8_t, 3> read_pixel(std::int32_t x, std::int32_t y) = 0;
    // Other programs' windows that can be picked, front-most first.
    virtual std::vector<DesktopWindow> windows() = 0;
    virtual ScreenRect work_area(const Monitor& monitor) = 0;

    // The whole picture of one monitor, of the monitor's size.
    ScreenPixels grab_monitor(const Monitor& monitor) { return grab(monitor.rect()); }
};

// The X11 desktop of $DISPLAY; EngineError::message "screen capture needs an X11
// session" without one. When `monitors` is given, that layout stands in for the one
// the server reports (numbered again as number_monitors() does): a virtual display
// has a single screen, and tests lay several monitors over it. Pictures still come
// from the real screen, so such monitors must lie on it.
std::unique_ptr<Screen> open_x11_screen(std::optional<std::vector<Monitor>> monitors = std::nullopt);

} // namespace ruvo
