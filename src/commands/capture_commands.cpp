/*
 * Answers the page's commands for screen capture, its preview, its settings and annotated
 * pictures. Handlers decode their arguments first, then pass the work to the capture engine, the
 * settings functions or the annotation files. Commands that drive the engine itself get it through
 * capture_of, which refuses them where there is none, while settings and annotated files work
 * without it.
 */
#include "commands/command_areas.h"
#include "commands/program_state.h"
#include "core/error.h"
#include "core/json_options.h"
#include "engines/capture/annotation_files.h"
#include "engines/capture/capture_engine.h"
#include "state/capture_settings.h"

namespace ruvo
{
namespace
{

// Answers a pair: the settings, then the default screenshot folder worked out from those same
// settings.
nlohmann::ordered_json capture_settings_command(CommandCall&)
{
    const CaptureSettings settings = load_capture_settings();
    return nlohmann::ordered_json::array({capture_settings_json(settings), default_screenshot_dir(settings).native()});
}

// Settings that fail to decode end the call before anything is changed. The answer is the status
// of the shortcuts after the change.
nlohmann::ordered_json set_capture_settings_command(CommandCall& call)
{
    const auto wanted = call.args.decode<CaptureSettings>("settings", capture_settings_from_json);
    return shortcut_statuses_json(set_capture_settings(call.app, wanted));
}

nlohmann::ordered_json capture_shortcuts_command(CommandCall& call)
{
    return shortcut_statuses_json(shortcut_statuses(call.app));
}

// The capture lives where the program has windows; the harness has none.
CaptureEngine& capture_of(const CommandCall& call)
{
    const ScreenEngines* screen = call.screen;
    if (screen == nullptr || !screen->capture) throw EngineError::message("screen capture needs the program's windows");
    return *screen->capture;
}

// Args::decode turns only std::invalid_argument into an error that names the key, so read_u32's
// EngineError is rethrown as one with its payload as the reason.
std::uint32_t monitor_index(const CommandCall& call)
{
    return call.args.decode<std::uint32_t>("index", [](const nlohmann::json& value) {
        try {
            return json_options::read_u32(value);
        } catch (const EngineError& error) {
            throw std::invalid_argument(error.payload());
        }
    });
}

nlohmann::ordered_json capture_start_command(CommandCall& call)
{
    const auto mode = call.args.decode<CaptureMode>("mode", capture_mode_from_json);
    call.app.capture_flow(mode, true);
    return nullptr;
}

nlohmann::ordered_json capture_info_command(CommandCall& call)
{
    return capture_of(call).info(monitor_index(call));
}

// Both arguments are read before the engine is touched, so a bad rect leaves the capture in
// progress as it was.
nlohmann::ordered_json capture_finish_command(CommandCall& call)
{
    const std::uint32_t index = monitor_index(call);
    const Rect rect = call.args.decode<Rect>("rect", rect_from_json);
    capture_of(call).finish(index, rect);
    return nullptr;
}

nlohmann::ordered_json capture_cancel_command(CommandCall& call)
{
    capture_of(call).cancel();
    return nullptr;
}

// Null when the engine has no last preview to show.
nlohmann::ordered_json preview_info_command(CommandCall& call)
{
    const auto shown = capture_of(call).last_preview();
    return shown ? preview_info_json(*shown) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json preview_action_command(CommandCall& call)
{
    const std::string action = call.args.string("action");
    capture_of(call).preview_action(action);
    return nullptr;
}

nlohmann::ordered_json image_data_url_command(CommandCall& call)
{
    return image_data_url(call.args.path("path"));
}

// Saving comes first, and its failure ends the command. The clipboard copy and the page's access
// to the file are extras whose failures are dropped, so the saved path is still answered.
nlohmann::ordered_json save_annotated_command(CommandCall& call)
{
    const std::string original = call.args.path("original");
    const std::string png_base64 = call.args.string("pngBase64");
    const SavedEdit saved = save_annotated(original, png_base64);
    // The file is saved: a clipboard that refuses the picture or a page that cannot
    // show it yet does not undo that.
    if (const ScreenEngines* screen = call.screen; screen != nullptr && screen->capture) {
        try {
            screen->capture->desktop().copy_image(saved.rgba);
        } catch (const EngineError&) {
        }
    }
    // May be unset, and calling an empty std::function would throw.
    if (call.app.allow_asset) {
        try {
            call.app.allow_asset(saved.path);
        } catch (const std::exception&) {
        }
    }
    return saved.path.native();
}

} // namespace

// Inline rows are answered on the caller's thread before the call returns; task rows run on a
// worker, which suits work that may take long or closes windows.
void add_capture_commands(CommandTable& table)
{
    table.add_inline("capture_settings", capture_settings_command);
    table.add_inline("set_capture_settings", set_capture_settings_command);
    table.add_inline("capture_shortcuts", capture_shortcuts_command);
    table.add_task("capture_start", capture_start_command);
    table.add_inline("capture_info", capture_info_command);
    table.add_task("capture_finish", capture_finish_command);
    // These two close windows: from a worker, never inside the closing page's own call.
    table.add_task("capture_cancel", capture_cancel_command);
    table.add_inline("preview_info", preview_info_command);
    table.add_task("preview_action", preview_action_command);
    table.add_inline("save_annotated", save_annotated_command);
    table.add_inline("image_data_url", image_data_url_command);
}

} // namespace ruvo
