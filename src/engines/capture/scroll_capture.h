#pragma once
// The scrolling capture: the wheel is turned over a selected area of a monitor, the
// area grabbed again after each turn and stitched into one tall picture, until the
// content stops moving, cannot be matched or a limit is reached (scroll_stitch.h).

#include <chrono>
#include <cstdint>
#include <stop_token>

#include "engines/capture/region_crop.h"
#include "picture/picture.h"
#include "platform/x11/pointer_input.h"
#include "platform/x11/screen.h"

namespace ruvo
{

// Wheel notches per step: three, a usual mouse's scroll of a few lines.
inline constexpr std::uint32_t kScrollNotches = 3;

struct ScrollDrive {
    Screen& screen;
    PointerInput& pointer;
    // How long the page gets to redraw after each wheel step.
    std::chrono::milliseconds settle{450};
    // A stop request ends the capture at the next step, without a picture.
    std::stop_token stop;
};

// The area of the monitor (its pixels, already clipped to the monitor's picture),
// grabbed now. EngineError::Message "screen capture failed: {}" when the grab fails.
Picture grab_area(Screen& screen, const Monitor& monitor, const PixelArea& area);

// Blocking. Scrolls what lies under the centre of the area and answers the stitched
// picture, 8-bit RGBA as wide as the area. The pointer is where it was when this
// returns. EngineError::Message "that screen is gone" when the monitor is no longer
// listed, "screen capture failed: {}" when the desktop does not answer (nothing is
// kept), EngineError::Cancelled after a stop request.
Picture scroll_and_stitch(ScrollDrive drive, std::uint32_t monitor_index, const PixelArea& area);

} // namespace ruvo
