#pragma once
// The capture's overlays are built hidden and show once their page has drawn the
// frozen picture, seconds later on a large screen. Meanwhile a click would reach the
// window under it, in another program. So from the moment the first overlay is built
// until they all show, the program holds the pointer and the keyboard: the first
// press and release (or right press) made meanwhile is kept and handed to the overlay
// it was made over, in desktop pixels, as "capture://held-input"; Escape is handed to
// every overlay at once and again when they show. The desktop is let go when they
// show (after the release of a press still held then), when the capture ends, or
// after 20 seconds at most. Without X11 (a Wayland session) nothing is held.
//
// On the main thread.

#include <chrono>
#include <string>

#include "shell/capture_windows.h"
#include "shell/shell.h"

namespace ruvo
{

inline constexpr char kHeldInputEvent[] = "capture://held-input";
inline constexpr std::chrono::milliseconds kOverlayHoldLimit{20'000};

// Holds the desktop for the overlay of that label, over that box, which was just built
// hidden; the first overlay of a capture starts the hold (let go after `limit` at
// most), the others join it.
void hold_input_for_overlay(Shell& shell, const std::string& label, const ScreenBox& box,
                            std::chrono::milliseconds limit = kOverlayHoldLimit);
// The capture's overlays are going: lets go of the desktop and forgets what was held.
void end_overlay_input_hold();

} // namespace ruvo
