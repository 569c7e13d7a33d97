#pragma once
// The program's start-up: the run function, the setup step and the main window's
// intents. The command dispatcher and the managed states of the job queue, the
// recorder, the capture and the preferences come in through AppHooks.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "config/assets.h"
#include "engines/recorder/recording_session.h"
#include "platform/x11/global_shortcuts.h"
#include "shell/shell.h"
#include "state/app_state.h"
#include "state/intent.h"

namespace ruvo
{

// The managed states the setup step creates itself.
struct SetupStates {
    std::shared_ptr<PendingIntent> pending_intent;
};

struct AppHooks {
    // The command dispatcher: false when the command is not one of the program's.
    std::function<bool(Shell&, SetupStates&, const std::string& name, const nlohmann::json& args,
                       const std::string& window_label, BridgeReplyFn reply)>
        invoke;
    // Installed by setup when the crash folder is known.
    std::function<void(const std::filesystem::path& crash_dir)> install_crash_hook;
    // Created by setup before PendingIntent (job queue, recorder, capture) and after it
    // (preferences, then the job queue sized from them).
    std::function<void(Shell&, SetupStates&)> create_states_before_intent;
    std::function<void(Shell&, SetupStates&)> create_states_after_intent;
    // Once the event loop has ended, before the shell and its windows go: stops what
    // the states still run and waits (briefly) for it to clean up.
    std::function<void()> on_quit;
};

// Delivers the facility's shortcut presses on the main loop, for as long as it lives.
void watch_global_shortcuts(const std::shared_ptr<GlobalShortcuts>& shortcuts);
// Connects the desktop's global shortcuts to the states, watched on the main loop, and
// registers the stored capture shortcuts: they work from the start, not only after the
// next save of the settings. On the main thread.
void connect_global_shortcuts(AppState& app);

// Shows and closes the cursor ring of the recordings that ask for it in the shell's
// window loop.
void bind_cursor_ring(Recorder& recorder, Shell& shell);

// The program's own commands behind the shell: the setup step makes the program's
// states (sharing their pending intent) and the dispatcher over them, and every
// command call goes to that dispatcher. `dispatcher` is set by the setup step; it
// must outlive the shell.
void use_program_commands(AppHooks& hooks, std::shared_ptr<Dispatcher>& dispatcher);

// Everything the program's entry plugs in: the crash hook and the program's commands.
AppHooks program_hooks(std::shared_ptr<Dispatcher>& dispatcher);

// Builds the context on its own 8 MiB-stack thread, starts the shell and runs the
// event loop until the last window closes or SIGTERM, SIGINT or SIGHUP arrives, then
// hides the windows and runs the quit hook; returns the process's exit code (0 for a
// launch that only signalled the running instance, and for a quit by signal). Ends
// the process with 101 when the context cannot be built.
int run(int argc, char** argv, AssetTable page_assets, AssetTable icons, AppHooks hooks);

// The setup step: records the process-wide folders, creates the managed states and
// shows the main window. Creates no folder and never fails.
void setup_app(Shell& shell, SetupStates& states, const AppHooks& hooks);

// Stores the intent (when given), shows, restores and focuses the main window (making
// it from its entry when it was closed) and sends it "app://intent".
void open_main_with_intent(Shell& shell, PendingIntent& pending, std::optional<Intent> intent);

} // namespace ruvo
