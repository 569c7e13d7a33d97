/*
 * Passes desktop settings between the page and the platform functions, as inline commands that
 * keep no state of their own.
 */
#include "commands/command_areas.h"
#include "platform/desktop.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json autostart_enabled_command(CommandCall&)
{
    return autostart_enabled();
}

nlohmann::ordered_json set_autostart_command(CommandCall& call)
{
    // The answer is what set_autostart returns, not an echo of the requested value.
    return set_autostart(call.args.boolean("enabled"));
}

nlohmann::ordered_json snipping_tool_owns_prtscn_command(CommandCall&)
{
    return snipping_tool_owns_prtscn();
}

nlohmann::ordered_json open_prtscn_settings_command(CommandCall&)
{
    open_prtscn_settings();
    // Null only says that the call returned; nothing about the settings page is reported back.
    return nullptr;
}

} // namespace

void add_system_commands(CommandTable& table)
{
    table.add_inline("autostart_enabled", autostart_enabled_command);
    table.add_inline("set_autostart", set_autostart_command);
    table.add_inline("snipping_tool_owns_prtscn", snipping_tool_owns_prtscn_command);
    table.add_inline("open_prtscn_settings", open_prtscn_settings_command);
}

} // namespace ruvo
