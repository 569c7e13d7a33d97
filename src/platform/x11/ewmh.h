#pragma once
// The window manager's hints (EWMH and ICCCM) turned into what the screen layer
// reports: titles, visible frames and the desktop's work area. Pure functions over
// property values, so that they can be checked without a display.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/x11/screen_rect.h"

namespace ruvo
{

// The title a window shows: _NET_WM_NAME (UTF-8) when it is set and not empty, else
// WM_NAME, which is Latin-1 when its type is STRING. Bytes that are not UTF-8 become
// U+FFFD.
std::string window_title(const std::optional<std::string>& net_wm_name, const std::optional<std::string>& wm_name,
                         bool wm_name_is_latin1);

// The frame the user sees around a client window placed at `client` on the root:
// grown by the decorations the window manager drew (_NET_FRAME_EXTENTS) and shrunk by
// the invisible shadow a client-side decorated window draws itself
// (_GTK_FRAME_EXTENTS). Both lists are left, right, top, bottom; a list of another
// length is ignored. None when nothing visible is left.
std::optional<ScreenRect> visible_frame(const ScreenRect& client, std::span<const long> frame_extents,
                                        std::span<const long> gtk_frame_extents);

// Whether a window with this title and frame belongs in the window list: a title that
// is not blank and a frame of at least 2 by 2 pixels.
bool listable_window(std::string_view title, const ScreenRect& frame);

// The work area of the current desktop from _NET_WORKAREA (four values per desktop)
// and _NET_CURRENT_DESKTOP (desktop 0 when missing); none when the list does not
// hold that desktop or its area is empty.
std::optional<ScreenRect> desktop_work_area(std::span<const long> workareas, std::span<const long> current_desktop);

// A monitor's work area: the part of the desktop's work area on that monitor, or the
// whole monitor when there is no work area or it misses the monitor.
ScreenRect monitor_work_area(const std::optional<ScreenRect>& desktop_area, const ScreenRect& monitor);

} // namespace ruvo
