// The program's entry: the desktop shell with the embedded page, wired to the
// program's commands.

#include "app/intent.h"
#include "config/embedded.h"
#include "platform/shell/run.h"

namespace {

// The program's commands. Only `take_intent` lives here until the dispatcher takes
// over; any other name is answered "Command {name} not found" by the shell.
bool invoke_command(ruvo::Shell&, ruvo::AppStates& states, const std::string& name, const nlohmann::json&,
                    const std::string&, ruvo::ReplyFn reply)
{
    if (name != "take_intent") return false;
    try {
        reply(true, ruvo::take_intent(*states.pending_intent).dump());
    } catch (const nlohmann::json::exception& e) {
        reply(false, e.what());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ruvo::AppHooks hooks;
    hooks.invoke = invoke_command;
    return ruvo::run(argc, argv, ruvo::embedded_page_assets(), ruvo::embedded_icons(), std::move(hooks));
}
