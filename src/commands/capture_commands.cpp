#include "commands/command_areas.h"
#include "state/capture_settings.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json capture_settings_command(CommandCall&)
{
    const CaptureSettings settings = load_capture_settings();
    return nlohmann::ordered_json::array({capture_settings_json(settings), default_screenshot_dir(settings).native()});
}

nlohmann::ordered_json set_capture_settings_command(CommandCall& call)
{
    const auto wanted = call.args.decode<CaptureSettings>("settings", capture_settings_from_json);
    return shortcut_statuses_json(set_capture_settings(call.app, wanted));
}

nlohmann::ordered_json capture_shortcuts_command(CommandCall& call)
{
    return shortcut_statuses_json(shortcut_statuses(call.app));
}

} // namespace

void add_capture_commands(CommandTable& table)
{
    table.add_inline("capture_settings", capture_settings_command);
    table.add_inline("set_capture_settings", set_capture_settings_command);
    table.add_inline("capture_shortcuts", capture_shortcuts_command);
    table.add_not_available("capture_start", Runs::Task);
    table.add_not_available("capture_info", Runs::Inline);
    table.add_not_available("capture_finish", Runs::Task);
    table.add_not_available("capture_cancel", Runs::Inline);
    table.add_not_available("preview_info", Runs::Inline);
    table.add_not_available("preview_action", Runs::Inline);
    table.add_not_available("save_annotated", Runs::Inline);
    table.add_not_available("image_data_url", Runs::Inline);
}

} // namespace ruvo
