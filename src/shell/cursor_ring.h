#pragma once
// The cursor ring: a small see-through window that a recording keeps centred on the
// mouse pointer, so that whoever watches the video sees where the pointer is. Its page
// draws the ring; clicks pass through it to the windows below.

#include "shell/shell.h"

namespace ruvo
{

inline constexpr char kCursorRingLabel[] = "cursor-ring";
// Its size in logical pixels.
inline constexpr int kCursorRingSize = 56;

// "cursor-ring": 56 x 56, transparent, frameless, above the others, without a taskbar
// button, never taking the focus, hidden until shown; its size is fixed when it opens.
WindowEntry cursor_ring_window();

// Builds the ring, makes it click-through, shows it and starts the main-loop timer that
// keeps it under the pointer (every 16 ms) until the window closes. Nothing when a ring is
// open already; a ring that cannot be built is left out. On the main thread.
void open_cursor_ring(Shell& shell);
// Closes the ring, if open; its timer ends at its next look. On the main thread.
void close_cursor_ring(Shell& shell);

// Where the ring's top-left corner goes, in physical pixels, for the pointer at
// (x, y): half the ring's physical size up and to the left (half of 56 times the
// window's scale, saturated, not-a-number as 0).
struct RingCorner {
    int x = 0;
    int y = 0;
    bool operator==(const RingCorner&) const = default;
};
RingCorner cursor_ring_corner(int pointer_x, int pointer_y, double scale);

} // namespace ruvo
