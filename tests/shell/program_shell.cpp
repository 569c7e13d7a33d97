/*
 * Assembles a shell, its states and a command dispatcher inside the test process and lets tests
 * drive them. The constructor wires commands and setup into the shell before starting it; a call
 * then goes through the dispatcher while the event loop turns until the reply arrives. Teardown
 * waits for the jobs, then drops the dispatcher, then the shell.
 */
#include "shell/program_shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <optional>

#include "platform/child_process.h"

#include "support/waits.h"

namespace ruvo::testing
{

ProgramShell::ProgramShell(const std::filesystem::path& programs, AssetTable page)
    : bin_dir("RUVO_BIN_DIR", programs.string())
{
    AppHooks hooks;
    use_program_commands(hooks, dispatcher);
    ShellOptions options;
    options.single_instance = false;
    shell = std::make_unique<Shell>(generated_context(std::move(page), embedded_icons()), options);
    // Both callbacks copy hooks because the local ends with the constructor; states and shell are
    // reached through this, so the object must stay where it was built.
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

Reply ProgramShell::call(const std::string& name, const nlohmann::json& args) const
{
    // The callback shares ownership of the slot and the lock, so a reply that comes after the wait
    // has given up still writes to live memory.
    auto answer = std::make_shared<std::optional<Reply>>();
    auto mutex = std::make_shared<std::mutex>();
    EXPECT_TRUE(dispatcher->invoke(name, args, [answer, mutex](Reply reply) {
        const std::lock_guard lock(*mutex);
        *answer = std::move(reply);
    }));
    EXPECT_TRUE(spin_until(
        [&] {
            const std::lock_guard lock(*mutex);
            return answer->has_value();
        },
        testing::kJobLimit))
        << name;
    const std::lock_guard lock(*mutex);
    // After a timeout the caller gets a failure reading "no answer", besides the failed
    // expectation above.
    return answer->value_or(Reply::failure("no answer"));
}

void ProgramShell::write_capture_settings(const nlohmann::json& settings) const
{
    const std::filesystem::path file = home / "config" / "com.ruvotools.docs" / "capture.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << settings.dump();
}

std::string paste_clipboard(const std::vector<std::string>& target)
{
    std::vector<std::string> args{"-selection", "clipboard", "-o"};
    args.insert(args.end(), target.begin(), target.end());
    auto pasted = std::async(std::launch::async, [args] {
        ChildRunOptions options;
        options.time_limit = testing::kEventLimit;
        return run_child({"/usr/bin/xclip", args}, options).stdout_bytes;
    });
    // A zero wait only polls the future, so the loop keeps turning; if this limit passes, get()
    // below still blocks until the child run returns.
    spin_until([&] { return pasted.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
               std::chrono::seconds(15));
    return pasted.get();
}

} // namespace ruvo::testing
