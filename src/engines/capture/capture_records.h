#pragma once
// What the three steps of a capture share: the rectangle an overlay answers, the
// windows it may snap to, one frozen monitor and the capture in progress, with the
// readers of the command arguments and the writers of capture_info's answer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/capture_mode.h"
#include "fs/outputs.h"

namespace ruvo
{

// A selection in physical pixels of a monitor picture, origin at its top-left corner.
// It may reach outside the picture: its users clip it.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// A window over a monitor, relative to the monitor's top-left corner.
struct CapturedWindow {
    std::string title;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const CapturedWindow&) const = default;
};

// One monitor as it was when the capture started.
struct CaptureShot {
    std::filesystem::path image;         // "monitor{index}.png" in the capture's work folder
    std::vector<CapturedWindow> windows; // front-most first
    std::uint32_t index = 0;             // also the number of its "overlay-{index}" window
    std::int32_t x = 0;                  // the monitor's corner on the desktop
    std::int32_t y = 0;
    std::uint32_t width = 0; // the picture's size
    std::uint32_t height = 0;
};

// The capture whose overlays are open. Whoever takes it out of the capture state
// removes its work folder.
struct ActiveCapture {
    std::vector<CaptureShot> shots;
    std::shared_ptr<WorkDir> work_dir; // holds the frozen pictures; locked while it is owned
    bool main_hidden = false;
    CaptureMode mode = CaptureMode::Image;
};

// An object {x, y, width, height} (other keys ignored) or an array of the four values.
// Throws std::invalid_argument with the reason: a missing or repeated field, a value
// of the wrong kind or out of range, an array of another length.
Rect rect_from_json(const nlohmann::json& value);
// A mode's name, or an object whose only key is a name with the value null. Throws
// std::invalid_argument "unknown variant `{}`, expected one of `image`, ..." or an
// invalid-type reason.
CaptureMode capture_mode_from_json(const nlohmann::json& value);

// {"title", "x", "y", "width", "height"}.
nlohmann::ordered_json captured_window_json(const CapturedWindow& window);
// {"index", "x", "y", "width", "height", "image", "windows"}. EngineError::Message
// when the picture's path is not UTF-8 text.
nlohmann::ordered_json capture_shot_json(const CaptureShot& shot);
// capture_info's answer: [mode name, shot].
nlohmann::ordered_json capture_info_json(CaptureMode mode, const CaptureShot& shot);

} // namespace ruvo
