#pragma once
// The capture settings: the four global shortcuts, the wait before a picture or text
// capture, the screenshot folder, the text-recognition languages and two flags the
// interface keeps. They live only in capture.json beside app.json and are read afresh
// on every use, so a saved change is what the next reader sees; no state holds them.
//
// Saving them also moves the global shortcuts to the saved combinations, and the
// program registers the stored ones when it starts. A press of one starts a capture
// in the background.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/capture_mode.h"
#include "state/app_state.h"

namespace ruvo
{

// Accelerator texts ("CommandOrControl+Shift+X"), one per shortcut.
struct Shortcuts {
    std::string image;
    std::string text;
    std::string record;
    std::string color;
    bool operator==(const Shortcuts&) const = default;
};

// Each shortcut's JSON key and the capture it starts, in the order they are written,
// checked and registered.
struct ShortcutField {
    std::string_view key;
    std::string Shortcuts::*text;
    CaptureMode mode;
};
inline constexpr std::array<ShortcutField, 4> kShortcutFields{{
    {"image", &Shortcuts::image, CaptureMode::Image},
    {"text", &Shortcuts::text, CaptureMode::Text},
    {"record", &Shortcuts::record, CaptureMode::Record},
    {"color", &Shortcuts::color, CaptureMode::Color},
}};

Shortcuts default_shortcuts();

struct CaptureSettings {
    Shortcuts shortcuts = default_shortcuts();
    // Seconds; a save accepts 0, 3, 5 or 10, a reader takes any stored value.
    std::uint32_t delay = 0;
    // None: the folder of default_screenshot_dir.
    std::optional<std::filesystem::path> screenshot_dir;
    // Text-recognition language codes, "eng" or "amh", in the order chosen.
    std::vector<std::string> ocr_languages{"eng", "amh"};
    // Kept for the interface: a save writes back the stored values.
    bool autostart_initialized = false;
    bool tray_notice_shown = false;
    bool operator==(const CaptureSettings&) const = default;
};

// Reads a record as the command argument and the file carry it: an object whose
// missing keys take their defaults and whose other keys are ignored, or an array of
// the field values in order whose missing trailing values take their defaults; the
// same for the shortcuts inside. Throws std::invalid_argument with the reason for a
// value of the wrong type, a language other than "eng" and "amh", or too many values.
CaptureSettings capture_settings_from_json(const nlohmann::json& value);
// The stored form, every key present, screenshotDir null when unset.
nlohmann::ordered_json capture_settings_json(const CaptureSettings& settings);
// The file's text: pretty-printed, two-space indent, no line break at the end.
// EngineError::Message when the folder path is not UTF-8 text.
std::string capture_settings_file_text(const CaptureSettings& settings);
// The file's text read strictly: none for anything that is not one well-formed record
// (not JSON, a byte-order mark, a key given twice, a wrong value, text after it).
std::optional<CaptureSettings> parse_capture_settings_file(std::string_view text);

// The settings folder joined with "capture.json", or none when there is no settings folder.
std::optional<std::filesystem::path> capture_settings_path();
// The stored settings; the defaults when there is no settings folder or the file is
// missing, unreadable or damaged in any way. Never fails.
CaptureSettings load_capture_settings(const std::optional<std::filesystem::path>& path = capture_settings_path());
// Where screenshots go: the stored folder as it stands (neither checked nor created),
// else "Ruvo Screenshots" in the Pictures folder, else in the home folder, else in ".".
std::filesystem::path default_screenshot_dir(const CaptureSettings& settings = load_capture_settings());

// set_capture_settings: checks the delay and the four accelerators (each must parse,
// no two the same text ignoring ASCII case), makes the screenshot folder, and replaces
// capture.json atomically with the settings, the stored flags kept. Nothing is created
// or written when a check fails. Answers the settings stored before the save.
CaptureSettings save_capture_settings(CaptureSettings wanted);

// A shortcut's accelerator text as stored and whether its combination is registered.
struct ShortcutStatus {
    std::string accelerator;
    bool registered = false;
    bool operator==(const ShortcutStatus&) const = default;
};
// The four, in the order of kShortcutFields, for the stored settings; a combination
// is found in the facility's table by what its text names.
std::vector<ShortcutStatus> shortcut_statuses(const AppState& app);
// In JSON: [[text, registered], ...].
nlohmann::ordered_json shortcut_statuses_json(const std::vector<ShortcutStatus>& statuses);

// After a save: when any accelerator text changed (byte for byte) from `previous`,
// lets go of the four previous combinations and registers the four stored ones. The
// texts that do not parse or whose registration is refused go, in one
// "capture://shortcut-failed" event, to every window. Does nothing without a desktop
// that has global shortcuts (a Wayland session without X11). Never fails.
void register_capture_shortcuts(AppState& app, const Shortcuts& previous);
// At start-up: registers the four stored shortcuts, reporting refusals the same way.
void register_stored_capture_shortcuts(AppState& app);

// The whole command: saves, re-registers, and answers the statuses.
std::vector<ShortcutStatus> set_capture_settings(AppState& app, const CaptureSettings& wanted);

// What a shortcut's press runs on the task pool: the capture flow, not started from
// the main window. A failure has no one to answer, so it is printed to the error
// stream as "capture failed: {text}".
void background_capture(const CaptureFlowFn& capture_flow, CaptureMode mode);

} // namespace ruvo
