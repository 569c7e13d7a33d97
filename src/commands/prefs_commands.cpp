/*
 * Reads and saves the app preferences, both answered through app_prefs_reply, so the page gets one
 * form.
 */
#include "commands/command_areas.h"
#include "state/prefs.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json app_prefs_command(CommandCall& call)
{
    return app_prefs_reply(call.app.prefs.get());
}

nlohmann::ordered_json set_app_prefs_command(CommandCall& call)
{
    const auto wanted = call.args.decode<AppPrefs>("prefs", app_prefs_from_json);
    // The reply is built from what save_app_prefs returns, not from the wanted values.
    return app_prefs_reply(save_app_prefs(wanted, call.app.prefs, *call.app.jobs));
}

} // namespace

void add_prefs_commands(CommandTable& table)
{
    table.add_inline("app_prefs", app_prefs_command);
    table.add_inline("set_app_prefs", set_app_prefs_command);
}

} // namespace ruvo
