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
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/capture/capture_desktop.h"
#include "engines/capture/capture_records.h"
#include "engines/capture/preview_info.h"
#include "picture/picture.h"
#include "platform/x11/screen.h"

namespace ruvo
{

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
    // The text of a cut-out area, as the preview shows it (the text, or why not).
    std::function<PreviewInfo(const Picture& area)> recognize_text;
    // How long the main window gets to leave the screen before the grab.
    std::chrono::milliseconds hide_wait{250};
    // Starts recording this desktop area (a GIF when `gif`); throws EngineError. Without
    // it the record and GIF captures are not available.
    std::function<void(const Rect& desktop_area, bool gif)> start_recording;
};

// The recognition a build without screen text recognition has.
PreviewInfo text_recognition_not_built(const Picture& area);

class CaptureEngine
{
  public:
    explicit CaptureEngine(CaptureSetup setup);

    // Freezes the monitors and opens the overlays; nothing when a capture is already
    // open or starting. From the main window, a visible main window is hidden first
    // (and shown again when the start fails or the overlays close).
    void start(CaptureMode mode, bool from_main_window);
    // [mode, shot] of the capture in progress; "no capture in progress", "unknown screen".
    nlohmann::ordered_json info(std::uint32_t index);
    // Ends the capture in progress, if any, without a result.
    void cancel();
    // Ends the capture with the overlay's selection and does the mode's work; most
    // outcomes go to the preview card. Throws for a bad selection.
    void finish(std::uint32_t index, const Rect& rect);

    // The card's content, shown now and kept for preview_info.
    void update_preview(const PreviewInfo& info);
    std::optional<PreviewInfo> last_preview();
    // The card's buttons: close, copy, edit, delete, open.
    void preview_action(std::string_view action);

  private:
    std::optional<ActiveCapture> close_overlays();
    ActiveCapture open_capture(CaptureMode mode, bool from_main_window);
    void finish_image(const CaptureShot& shot, const Rect& rect);
    void finish_text(const CaptureShot& shot, const Rect& rect);
    void finish_color(const CaptureShot& shot, const Rect& rect);
    void finish_pick(const CaptureShot& shot, const Rect& rect);
    void finish_recording(const CaptureShot& shot, const Rect& rect, bool gif);

    CaptureSetup setup_;
    std::mutex current_mutex_;
    std::optional<ActiveCapture> current_;
    bool starting_ = false;
    std::mutex preview_mutex_;
    std::optional<PreviewInfo> last_preview_;
};

} // namespace ruvo
