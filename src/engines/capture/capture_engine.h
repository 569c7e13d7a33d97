#pragma once
// A screen capture from start to finish: freezing the monitors and opening one
// overlay each, the overlay's questions, cancelling, finishing by mode, and the
// preview card that shows the result. One per process.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/capture/capture_desktop.h"
#include "engines/capture/capture_records.h"
#include "engines/capture/preview_info.h"
#include "picture/picture.h"
#include "platform/x11/pointer_input.h"
#include "platform/x11/screen.h"

namespace ruvo
{

// Watches a key the whole desktop long, calling the function on each press, for as
// long as the answer is kept; none when the key cannot be watched.
using KeyWatchFn = std::function<std::shared_ptr<void>(std::function<void()> on_press)>;

// What the capture settings say at the moment a capture needs them.
struct CaptureChoices {
    std::uint32_t delay_seconds = 0;
    std::filesystem::path screenshot_dir;
};

struct CaptureSetup {
    std::shared_ptr<CaptureDesktop> desktop;
    // The desktop's screen, opened for each grab.
    std::function<std::unique_ptr<Screen>()> open_screen;
    // Read afresh for every capture.
    std::function<CaptureChoices()> choices;
    // The text read in a cut-out area: trimmed, empty when there is none. Throws
    // EngineError with why it could not be read.
    std::function<std::string(const Picture& area)> recognize_text;
    // How long the main window gets to leave the screen before the grab.
    std::chrono::milliseconds hide_wait{250};
    // The pointer that turns the wheel in a scrolling capture, opened for each one.
    std::function<std::unique_ptr<PointerInput>()> open_pointer = nullptr;
    // How long the page under a scrolling capture gets to redraw after each step.
    std::chrono::milliseconds scroll_settle{450};
    // Escape, which ends a scrolling capture; none where keys cannot be watched.
    KeyWatchFn watch_escape = nullptr;
    // Starts recording this desktop area (a GIF when `gif`); throws EngineError. Without
    // it the record and GIF captures are not available.
    std::function<void(const Rect& desktop_area, bool gif)> start_recording = nullptr;
    // Ends the running recording, saving it as its stop would; false when none runs.
    // A record or GIF capture asked for meanwhile does this instead of opening overlays.
    std::function<bool()> stop_recording = nullptr;
};

// The recognition a capture without a text reader has: it fails, saying so.
std::string text_recognition_not_built(const Picture& area);

class CaptureEngine
{
  public:
    explicit CaptureEngine(CaptureSetup setup);

    // Freezes the monitors and opens the overlays; nothing when a capture is already
    // open or starting. A record or GIF capture while a recording runs stops that
    // recording instead (the second press of its shortcut ends it). From the main
    // window, a visible main window is hidden first (and shown again when the start
    // fails or the overlays close).
    void start(CaptureMode mode, bool from_main_window);
    // [mode, shot] of the capture in progress; "no capture in progress", "unknown screen".
    nlohmann::ordered_json info(std::uint32_t index);
    // Ends the capture in progress, if any, without a result; a scrolling capture
    // stops at its next step and saves nothing.
    void cancel();
    // Ends the capture with the overlay's selection and does the mode's work; most
    // outcomes go to the preview card. Throws for a bad selection.
    void finish(std::uint32_t index, const Rect& rect);

    // The card's content, shown now and kept for preview_info.
    void update_preview(const PreviewInfo& info);
    std::optional<PreviewInfo> last_preview();
    // The card's buttons: close, copy, edit, delete, open.
    void preview_action(std::string_view action);

    // The windows and the clipboard the capture shows its results with.
    CaptureDesktop& desktop() const { return *setup_.desktop; }

  private:
    // Closes the overlays a text capture kept open while its text was read.
    void end_reading();
    ActiveCapture open_capture(CaptureMode mode, bool from_main_window);
    void finish_image(const CaptureShot& shot, const Rect& rect);
    void finish_text(const CaptureShot& shot, const Rect& rect);
    void finish_color(const CaptureShot& shot, const Rect& rect);
    void finish_pick(const CaptureShot& shot, const Rect& rect);
    void finish_scroll(const CaptureShot& shot, const Rect& rect);
    void show_saved_picture(const Picture& picture);
    std::stop_token begin_scroll();
    void end_scroll();
    void stop_scroll();
    void finish_recording(const CaptureShot& shot, const Rect& rect, bool gif, bool main_hidden);

    CaptureSetup setup_;
    std::mutex current_mutex_;
    std::optional<ActiveCapture> current_;
    bool starting_ = false;
    // The scrolling capture under way: no other capture starts meanwhile.
    std::optional<std::stop_source> scroll_stop_;
    // A text capture's overlays are open while its text is read.
    bool reading_ = false;
    std::mutex preview_mutex_;
    std::optional<PreviewInfo> last_preview_;
};

} // namespace ruvo
