/*
 * Converts the capture settings to and from JSON, stores them in capture.json and keeps the
 * desktop's global shortcuts in step with that file. Two tables drive the work: kSettingsFields
 * pairs each key with its reader and writer, and kShortcutFields does the same service for the
 * four accelerators. Loading is lenient and falls back to defaults, while saving checks first and
 * throws. A save returns the settings it replaced, because the file is the sole record of them and
 * the old combinations must be known to be released. Presses then run the bound capture flow on
 * the task pool.
 */
#include "state/capture_settings.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "core/error.h"
#include "core/json_options.h"
#include "core/outside_json.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "platform/folders.h"
#include "platform/x11/accelerator.h"
#include "runtime/runtime.h"
#include "text/ascii.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// The index read_variant finds picks the text from this table, so a language that was read is one
// of these two.
constexpr std::array<std::string_view, 2> kOcrLanguages{"eng", "amh"};

// The keys of a table of fields, in its order.
template <typename Field, std::size_t N>
constexpr std::array<std::string_view, N> keys_of(const std::array<Field, N>& fields)
{
    std::array<std::string_view, N> keys{};
    std::transform(fields.begin(), fields.end(), keys.begin(), [](const Field& field) { return field.key; });
    return keys;
}

// Hands each field of the table that is present to `read`: by key in an object, by
// position in an array (the compact form of a record).
template <typename Field, std::size_t N, typename Read>
void read_fields(const json& value, std::string_view record, const std::array<Field, N>& fields, Read read)
{
    // The table's order is also the order of the array form, so moving an entry changes what an
    // already stored array means.
    const auto keys = keys_of(fields);
    const json_options::Fields given(value, record, keys, json_options::ArrayForm::leading());
    for (const Field& field : fields) {
        // An absent field is not handed to `read`, which leaves the default the caller put there.
        if (const json* found = given.given(field.key)) read(field, *found);
    }
}

// A null folder reads as unset, the same result as a missing key, and matches the null that the
// writer stores.
std::optional<std::filesystem::path> read_folder(const json& value)
{
    if (value.is_null()) return std::nullopt;
    return deserialize_path(value);
}

std::vector<std::string> read_languages(const json& value)
{
    // Starts empty instead of from the defaults, so the given list replaces them: ["amh"] gives
    // just "amh", and [] gives no language. Order and repeats are kept.
    std::vector<std::string> languages;
    for (const json& language : json_options::read_array(value)) {
        const std::size_t index = json_options::read_variant(language, kOcrLanguages, "enum OcrLanguage");
        languages.emplace_back(kOcrLanguages[index]);
    }
    return languages;
}

Shortcuts shortcuts_from_json(const json& value)
{
    // Starting from the defaults lets a partial record work: {"image": "Alt+X"} changes the image
    // shortcut and leaves the other three. The texts are not parsed here; a save and a
    // registration each do that themselves.
    Shortcuts shortcuts = default_shortcuts();
    read_fields(value, "struct Shortcuts", kShortcutFields, [&](const ShortcutField& field, const json& text) {
        shortcuts.*field.text = json_options::read_text(text);
    });
    return shortcuts;
}

// Writes the keys in table order, which ordered_json preserves because it keeps insertion order.
nlohmann::ordered_json shortcuts_json(const Shortcuts& shortcuts)
{
    nlohmann::ordered_json out;
    for (const ShortcutField& field : kShortcutFields)
        out[std::string(field.key)] = shortcuts.*field.text;
    return out;
}

// One stored field: its key, how to read it into the settings and how to write it back. The
// functions are plain pointers, which lambdas without captures convert to, so the whole table can
// be constexpr. A member of CaptureSettings without an entry here would be neither read nor
// stored.
struct SettingsField {
    std::string_view key;
    void (*read)(CaptureSettings&, const json&);
    nlohmann::ordered_json (*write)(const CaptureSettings&);
};
using Out = nlohmann::ordered_json;
// The fields in their stored order.
constexpr std::array<SettingsField, 6> kSettingsFields{{
    {"shortcuts", [](CaptureSettings& s, const json& v) { s.shortcuts = shortcuts_from_json(v); },
     [](const CaptureSettings& s) { return shortcuts_json(s.shortcuts); }},
    {"delay", [](CaptureSettings& s, const json& v) { s.delay = json_options::read_u32(v); },
     [](const CaptureSettings& s) { return Out(s.delay); }},
    {"screenshotDir", [](CaptureSettings& s, const json& v) { s.screenshot_dir = read_folder(v); },
     [](const CaptureSettings& s) { return s.screenshot_dir ? Out(s.screenshot_dir->native()) : Out(nullptr); }},
    {"ocrLanguages", [](CaptureSettings& s, const json& v) { s.ocr_languages = read_languages(v); },
     [](const CaptureSettings& s) { return Out(s.ocr_languages); }},
    {"autostartInitialized",
     [](CaptureSettings& s, const json& v) { s.autostart_initialized = json_options::read_bool(v); },
     [](const CaptureSettings& s) { return Out(s.autostart_initialized); }},
    {"trayNoticeShown", [](CaptureSettings& s, const json& v) { s.tray_notice_shown = json_options::read_bool(v); },
     [](const CaptureSettings& s) { return Out(s.tray_notice_shown); }},
}};

// A parse that refuses an object holding the same key twice, at any depth: the JSON
// reader alone would keep the last one.
json parse_without_repeated_keys(std::string_view text)
{
    // The keys seen so far in each object still open, innermost last. A set per object is needed
    // because the same key may appear at different levels: {"a":{"a":1}} passes, {"a":1,"a":2}
    // does not.
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    json value = json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            // The object is complete, so the keys that follow belong to the one around it.
            open_objects.pop_back();
        } else if (event == json::parse_event_t::key && !open_objects.empty()) {
            // insert reports false in `second` when the key was already there. Once a repeat is
            // found the flag stays set.
            repeated = repeated || !open_objects.back().insert(parsed.get<std::string>()).second;
        }
        // Returning false would make the parser drop the value from the result.
        return true;
    });
    // Thrown after the parse, so malformed text fails with the parser's own error first.
    if (repeated) throw std::invalid_argument("duplicate field");
    return value;
}

// The checks of a save, before anything is created or written.
void check_capture_settings(const CaptureSettings& settings)
{
    const std::uint32_t delay = settings.delay;
    // The reader accepts any stored number, so a hand-written delay of 7 loads but is refused when
    // those settings are saved.
    if (delay != 0 && delay != 3 && delay != 5 && delay != 10)
        throw EngineError::invalid_options("delay must be 0, 3, 5 or 10 seconds");
    for (const ShortcutField& field : kShortcutFields) {
        const std::string& text = settings.shortcuts.*field.text;
        if (!parse_accelerator(text)) throw EngineError::invalid_options("\"" + text + "\" is not a valid shortcut");
    }
    for (std::size_t a = 0; a < kShortcutFields.size(); ++a) {
        // Starting at a + 1 compares each pair once and no text with itself: four shortcuts make
        // six comparisons.
        for (std::size_t b = a + 1; b < kShortcutFields.size(); ++b) {
            const std::string& earlier = settings.shortcuts.*kShortcutFields[a].text;
            if (ascii_iequals(earlier, settings.shortcuts.*kShortcutFields[b].text))
                throw EngineError::invalid_options("\"" + earlier + "\" is used twice");
        }
    }
}

// What a press of the shortcut does: starts the capture on the task pool and returns
// at once, so the main loop is never held up. A release does nothing.
ShortcutHandler on_capture_shortcut(CaptureFlowFn capture_flow, CaptureMode mode)
{
    // The handler owns its copy of the flow and needs nothing from the caller once it is returned.
    return [capture_flow = std::move(capture_flow), mode](ShortcutState state) {
        if (state != ShortcutState::Pressed) return;
        // The flow is copied again into the task, since the handler can be called for many presses
        // and the task may still run after the handler has returned.
        runtime().spawn([capture_flow, mode] { background_capture(capture_flow, mode); });
    };
}

// Tries all four shortcuts even when one fails, and gathers the failed texts for a single event.
// Each handler copies app.capture_flow as it is now, so the flow must be bound before this runs;
// binding it later would not reach handlers already registered.
void register_shortcuts(AppState& app, const Shortcuts& shortcuts)
{
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    for (const ShortcutField& field : kShortcutFields) {
        const std::string& text = shortcuts.*field.text;
        const auto combo = parse_accelerator(text);
        // A text that does not parse counts as failed without the facility being asked.
        if (!combo || !app.shortcuts->register_shortcut(*combo, on_capture_shortcut(app.capture_flow, field.mode)))
            failed.push_back(text);
    }
    // Without an event sink the failures go unreported; with no failures no event is sent.
    if (!failed.empty() && app.events) app.events->emit("capture://shortcut-failed", failed);
}

} // namespace

Shortcuts default_shortcuts()
{
    // The order follows the members of Shortcuts: image, text, record, color.
    return {"CommandOrControl+Shift+X", "CommandOrControl+Shift+Alt+T", "CommandOrControl+Shift+Alt+R",
            "CommandOrControl+Shift+Alt+C"};
}

CaptureSettings capture_settings_from_json(const json& value)
{
    return json_options::as_argument_reason([&] {
        // The defaults stand for the keys the record lacks, as read_fields skips those.
        CaptureSettings settings;
        read_fields(value, "struct CaptureSettings", kSettingsFields,
                    [&](const SettingsField& field, const json& stored) { field.read(settings, stored); });
        return settings;
    });
}

nlohmann::ordered_json capture_settings_json(const CaptureSettings& settings)
{
    nlohmann::ordered_json out;
    for (const SettingsField& field : kSettingsFields)
        out[std::string(field.key)] = field.write(settings);
    return out;
}

std::string capture_settings_file_text(const CaptureSettings& settings)
{
    try {
        // The folder is put in as its raw native bytes, and the JSON library checks for UTF-8 only
        // when it writes the text. That is why a bad path shows up here as a type_error.
        return capture_settings_json(settings).dump(2);
    } catch (const nlohmann::json::type_error&) {
        throw EngineError::message("path contains invalid UTF-8 characters");
    }
}

std::optional<CaptureSettings> parse_capture_settings_file(std::string_view text)
{
    // The JSON reader would skip a byte-order mark; the file's format has none.
    if (text.starts_with("\xEF\xBB\xBF") || json_nested_deeper_than(text, max_json_depth)) return std::nullopt;
    try {
        // Malformed JSON, a repeated key and a wrong value all arrive as exceptions derived from
        // std::exception, and all become none.
        return capture_settings_from_json(parse_without_repeated_keys(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> capture_settings_path()
{
    if (auto folder = roaming_app_dir()) return *folder / "capture.json";
    return std::nullopt;
}

CaptureSettings load_capture_settings(const std::optional<std::filesystem::path>& path)
{
    if (!path) return {};
    try {
        // The fallback is all or nothing: one wrong value makes the whole file count as damaged,
        // and even its good fields give way to the defaults.
        return parse_capture_settings_file(read_text_file(*path)).value_or(CaptureSettings{});
    } catch (const EngineError&) {
        return {}; // missing or unreadable
    }
}

std::filesystem::path default_screenshot_dir(const CaptureSettings& settings)
{
    if (settings.screenshot_dir) return *settings.screenshot_dir;
    if (auto pictures = pictures_dir()) return *pictures / "Ruvo Screenshots";
    if (auto home = home_dir()) return *home / "Ruvo Screenshots";
    return std::filesystem::path(".") / "Ruvo Screenshots";
}

CaptureSettings save_capture_settings(CaptureSettings wanted)
{
    // The checks come first so that a refused save leaves no new folder behind.
    check_capture_settings(wanted);
    if (wanted.screenshot_dir) ensure_folder(*wanted.screenshot_dir);
    // Must be read before the file is replaced, since both the kept flags and the returned
    // settings come from it.
    const CaptureSettings previous = load_capture_settings();
    // The caller's two flags are overwritten, so a caller that passes the defaults cannot reset
    // what is stored.
    wanted.autostart_initialized = previous.autostart_initialized;
    wanted.tray_notice_shown = previous.tray_notice_shown;
    const auto path = capture_settings_path();
    if (!path) throw EngineError::message("no settings folder");
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) throw EngineError::io(error);
    // The text is built before the replacement starts, so a folder path that is not UTF-8 throws
    // while the old file is still in place.
    replace_file_atomically(*path, capture_settings_file_text(wanted));
    return previous;
}

std::vector<ShortcutStatus> shortcut_statuses(const AppState& app)
{
    // Read afresh, so after a save these are the new texts.
    const Shortcuts stored = load_capture_settings().shortcuts;
    std::vector<ShortcutStatus> statuses;
    for (const ShortcutField& field : kShortcutFields) {
        const std::string& text = stored.*field.text;
        const auto combo = parse_accelerator(text);
        // A text that does not parse is listed as not registered.
        statuses.push_back({text, combo && app.shortcuts->is_registered(*combo)});
    }
    return statuses;
}

nlohmann::ordered_json shortcut_statuses_json(const std::vector<ShortcutStatus>& statuses)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ShortcutStatus& status : statuses)
        out.push_back(nlohmann::ordered_json::array({status.accelerator, status.registered}));
    return out;
}

void register_capture_shortcuts(AppState& app, const Shortcuts& previous)
{
    // Call this after the save: the file then holds the new texts, and `previous` is the one
    // source of the old ones.
    const Shortcuts stored = load_capture_settings().shortcuts;
    if (stored == previous || !app.shortcuts->available()) return;
    // All old combinations are released before any new one is registered. When two shortcuts swap
    // their texts, each new combination is still held by the other until then.
    for (const ShortcutField& field : kShortcutFields) {
        // A text that no longer parses, or a combination that was never registered
        // (refused, or held by another program), has nothing to let go of.
        if (const auto combo = parse_accelerator(previous.*field.text)) app.shortcuts->unregister_shortcut(*combo);
    }
    register_shortcuts(app, stored);
}

// Unlike register_capture_shortcuts, has no earlier combinations to release. app.capture_flow must
// be bound before this call, because the handlers copy it.
void register_stored_capture_shortcuts(AppState& app)
{
    if (!app.shortcuts->available()) return;
    register_shortcuts(app, load_capture_settings().shortcuts);
}

std::vector<ShortcutStatus> set_capture_settings(AppState& app, const CaptureSettings& wanted)
{
    // A save that throws ends the command here, with the registered shortcuts untouched.
    const CaptureSettings previous = save_capture_settings(wanted);
    register_capture_shortcuts(app, previous.shortcuts);
    // Asked last, so the answer reflects the registrations just made.
    return shortcut_statuses(app);
}

void background_capture(const CaptureFlowFn& capture_flow, CaptureMode mode)
{
    try {
        // An empty flow makes the press do nothing; `false` says the capture did not come from the
        // main window.
        if (capture_flow) capture_flow(mode, false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capture failed: %s\n", error.what());
    }
}

} // namespace ruvo
