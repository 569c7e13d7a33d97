/*
 * Reads the work areas and the current desktop from the root window and fits the result to one
 * monitor.
 */
#include "platform/x11/work_area.h"

#include <X11/Xlib.h>

#include "platform/x11/ewmh.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_property.h"

namespace ruvo
{

ScreenRect work_area(X11Display& display, const Monitor& monitor)
{
    Display* x = display.get();
    const Window root = DefaultRootWindow(x);
    const auto area =
        desktop_work_area(x11::read_items(x, root, "_NET_WORKAREA"), x11::read_items(x, root, "_NET_CURRENT_DESKTOP"));
    // Drained so that errors from these reads do not turn up in a later caller's sync_errors().
    display.sync_errors();
    return monitor_work_area(area, monitor.rect());
}

} // namespace ruvo
