#pragma once
// The part of a monitor that windows may cover: without the panels and docks the
// window manager keeps free.

#include "platform/x11/monitors.h"
#include "platform/x11/screen_rect.h"

namespace ruvo
{

class X11Display;

// The current desktop's _NET_WORKAREA on that monitor, or the whole monitor when the
// window manager publishes none (or none that touches the monitor).
ScreenRect work_area(X11Display& display, const Monitor& monitor);

} // namespace ruvo
