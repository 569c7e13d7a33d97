// The program's entry: the desktop shell with the embedded page, wired to the
// program's commands and managed states.

#include <memory>

#include "app_state.h"
#include "commands/dispatcher.h"
#include "config/embedded.h"
#include "crash/crash_files.h"
#include "platform/shell/run.h"
#include "platform/shell/shell_events.h"

int main(int argc, char** argv)
{
    std::shared_ptr<ruvo::Dispatcher> dispatcher;

    ruvo::AppHooks hooks;
    hooks.install_crash_hook = [](const std::filesystem::path& folder) { ruvo::install_panic_hook(folder); };
    hooks.create_states_before_intent = [&dispatcher](ruvo::Shell& shell, ruvo::AppStates& states) {
        auto app = ruvo::make_app_state(std::make_shared<ruvo::ShellEvents>(shell));
        states.pending_intent = app->intent;
        dispatcher = std::make_shared<ruvo::Dispatcher>(std::move(app));
    };
    hooks.invoke = [&dispatcher](ruvo::Shell&, ruvo::AppStates&, const std::string& name, const nlohmann::json& args,
                                 const std::string&, ruvo::BridgeReplyFn reply) {
        if (!dispatcher) return false;
        return dispatcher->invoke(name, args, [reply = std::move(reply)](ruvo::Reply answer) {
            reply(answer.ok, answer.ok ? answer.json : answer.error_text());
        });
    };
    return ruvo::run(argc, argv, ruvo::embedded_page_assets(), ruvo::embedded_icons(), std::move(hooks));
}
