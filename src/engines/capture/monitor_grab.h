#pragma once
// Freezing the desktop when a capture starts: every monitor's picture written into a
// fresh work folder, with the windows over each monitor.

#include <vector>

#include "engines/capture/capture_records.h"
#include "platform/x11/screen.h"

namespace ruvo
{

// The windows whose frame overlaps the monitor, made relative to its corner, in the
// order given (front-most first). A window over two monitors is listed on both.
std::vector<CapturedWindow> windows_over(const std::vector<DesktopWindow>& windows, const ScreenRect& monitor);

// Blocking. Makes a work folder, lists the windows, grabs each monitor into
// "monitor{n}.png" there. EngineError::Message "screen capture failed: {}" when the
// desktop does not answer, "no screen found to capture" without monitors; the work
// folder is removed on every failure.
ActiveCapture grab_monitors(Screen& screen, bool main_hidden, CaptureMode mode);

} // namespace ruvo
