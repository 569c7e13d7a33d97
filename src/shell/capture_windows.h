#pragma once
// The screen capture's windows and the clipboard: an overlay over each monitor and
// the preview card, built by label, and the clipboard's text and pictures. On the
// main thread.

#include <cstdint>
#include <string>

#include "config/app_config.h"
#include "shell/shell.h"

namespace ruvo
{

inline constexpr char kOverlayPrefix[] = "overlay-";
inline constexpr char kPreviewLabel[] = "preview";
inline constexpr char kRecordingBarLabel[] = "recbar";

// A window of the interface page with that label; every other setting at its default.
WindowEntry new_app_window(const std::string& label);
// "overlay-{index}": hidden until its page has its picture, frameless, fixed, above
// the other windows, without a taskbar button.
WindowEntry overlay_window(std::uint32_t index);
// "preview": 340 × 250, hidden until placed, frameless, fixed, above the others,
// without a taskbar button, never taking the focus.
WindowEntry preview_window();

// Builds the overlay and lays it over the monitor (physical pixels); the desktop's
// pointer and keyboard are held for it until it shows (see overlay_input_hold.h).
// Throws EngineError::Message with the reason when it cannot be built.
void open_overlay_window(Shell& shell, std::uint32_t index, int x, int y, int width, int height);
// Lets go of what the overlays held and closes every window whose label starts with
// "overlay-".
void close_overlay_windows(Shell& shell);
// Builds the preview card 16 pixels from the bottom-right corner of the primary
// monitor's work area and shows it. Nothing when it cannot be built.
void open_preview_window(Shell& shell);
// A rectangle of the desktop in physical pixels.
struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenBox&) const = default;
};
// Where the recording bar (300 x 52 at that scale) goes on the recorded monitor: 12
// pixels in from its top or bottom edge, centred or beside the recorded area, the first
// of these that keeps out of the recording; centred at the top when none does.
ScreenBox recording_bar_box(const ScreenBox& monitor, const ScreenBox& recorded, double scale);
// Builds the recording bar at that size and place and shows it. Throws
// EngineError::Message.
void open_recording_bar(Shell& shell, const ScreenBox& monitor, const ScreenBox& recorded);

// The clipboard of the desktop. Each throws EngineError::Message without a display.
void copy_text_to_clipboard(const std::string& text);
// 8-bit RGBA rows, `stride` bytes apart.
void copy_image_to_clipboard(const std::uint8_t* rgba, int width, int height, int stride);

} // namespace ruvo
