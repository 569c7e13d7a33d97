#include "platform/shell/program_shell.h"

#include <gtest/gtest.h>

#include "config/embedded.h"

namespace ruvo::testing
{

ProgramShell::ProgramShell(const std::filesystem::path& programs) : bin_dir("RUVO_BIN_DIR", programs.string())
{
    AppHooks hooks;
    use_program_commands(hooks, dispatcher);
    ShellOptions options;
    options.single_instance = false;
    shell = std::make_unique<Shell>(generated_context(embedded_page_assets(), embedded_icons()), options);
    shell->on_invoke([this, hooks](const std::string& name, const nlohmann::json& args, const std::string& label,
                                   BridgeReplyFn reply) {
        return hooks.invoke(*shell, states, name, args, label, std::move(reply));
    });
    shell->on_setup([this, hooks](Shell& s) { setup_app(s, states, hooks); });
    EXPECT_TRUE(shell->start(0, nullptr));
}

ProgramShell::~ProgramShell()
{
    // The queue's events hold the shell: nothing may be running when it goes.
    if (dispatcher) dispatcher->app().jobs->wait_until_idle();
    dispatcher.reset();
    shell.reset();
    // Let WebKit finish what the closed views left queued.
    spin_for(std::chrono::milliseconds(20));
}

GtkWindow* ProgramShell::main_window() const
{
    return static_cast<GtkWindow*>(shell->gtk_window(kMainLabel));
}

WebKitWebView* ProgramShell::main_view() const
{
    return static_cast<WebKitWebView*>(shell->web_view(kMainLabel));
}

} // namespace ruvo::testing
