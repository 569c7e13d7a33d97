#pragma once
// The windows on the desktop a user can point at, front-most first.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ruvo
{

class X11Display;

struct DesktopWindow {
    std::string title;  // UTF-8
    std::int32_t x = 0; // the visible frame's top-left corner on the desktop
    std::int32_t y = 0;
    std::uint32_t width = 0; // the visible frame's size, physical pixels
    std::uint32_t height = 0;

    bool operator==(const DesktopWindow&) const = default;
};

// The application windows shown on the current desktop, the top-most first: from the
// window manager's stacking list, or from the server's window tree when no window
// manager keeps one. Left out: minimised windows, windows of other desktops, docks
// and the desktop itself, windows whose title is blank, frames smaller than 2 by 2
// pixels, and the windows of the process `own_pid` (this program's own). A window
// tree the server does not answer is an EngineError::message.
std::vector<DesktopWindow> list_windows(X11Display& display, pid_t own_pid);

} // namespace ruvo
