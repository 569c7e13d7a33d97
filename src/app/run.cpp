#include "app/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/program_commands.h"
#include "app/setup.h"
#include "app/shell_capture_desktop.h"
#include "crash/crash_files.h"
#include "engines/models/models.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/recorder/recording_session.h"
#include "platform/app_dirs.h"
#include "platform/folders.h"
#include "platform/leftovers.h"
#include "shell/cursor_ring.h"
#include "shell/shell_events.h"
#include "shell/shortcut_watch.h"
#include "state/capture_settings.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kContextStack = 8u * 1024 * 1024;

struct ContextJob {
    AssetTable page_assets;
    AssetTable icons;
    std::optional<AppContext> context;
};

// Builds the context on a thread of its own: the main thread's stack is left alone
// and the main thread only waits.
AppContext build_context(AssetTable page_assets, AssetTable icons)
{
    ContextJob job{page_assets, icons, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread;
    int started = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* job = static_cast<ContextJob*>(data);
            try {
                job->context = generated_context(job->page_assets, job->icons);
            } catch (...) {
                job->context.reset();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fputs("the generated application context failed during creation\n", stderr);
        std::exit(101);
    }
    return std::move(*job.context);
}

// The desktop session ends a program with SIGTERM or SIGHUP, a terminal with SIGINT:
// each ends the event loop like closing the last window, so the jobs are stopped and
// cleaned up instead of the process vanishing under them. Once the watch is gone the
// signals kill again, so a second one during the clean-up ends the process at once.
class QuitOnSignals
{
  public:
    explicit QuitOnSignals(Shell& shell)
    {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sources_.push_back(g_unix_signal_add(signal, quit, &shell));
    }
    ~QuitOnSignals()
    {
        for (const guint source : sources_)
            g_source_remove(source);
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  private:
    static gboolean quit(gpointer shell)
    {
        static_cast<Shell*>(shell)->quit(0);
        return G_SOURCE_CONTINUE;
    }
    std::vector<guint> sources_;
};

// The user sees the program go at once, while its jobs still clean up.
void hide_windows(Shell& shell)
{
    for (const std::string& label : shell.window_labels()) {
        if (void* window = shell.gtk_window(label)) gtk_widget_hide(GTK_WIDGET(window));
    }
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

} // namespace

void watch_global_shortcuts(const std::shared_ptr<GlobalShortcuts>& shortcuts)
{
    std::weak_ptr<GlobalShortcuts> facility = shortcuts;
    watch_shortcut_connection({shortcuts->watch_fd(),
                               [facility] {
                                   const auto alive = facility.lock();
                                   return alive && alive->has_buffered_events();
                               },
                               [facility] {
                                   const auto alive = facility.lock();
                                   return alive && alive->dispatch_events();
                               }});
}

void connect_global_shortcuts(AppState& app)
{
    app.shortcuts = GlobalShortcuts::connect();
    watch_global_shortcuts(app.shortcuts);
    register_stored_capture_shortcuts(app);
}

void bind_cursor_ring(Recorder& recorder, Shell& shell)
{
    // A ring that cannot be shown or closed does not hold up the recording.
    const auto on_main = [&shell](void (*work)(Shell&)) {
        return [&shell, work] {
            try {
                shell.call_on_main([&] { work(shell); });
            } catch (const EngineError&) {
            }
        };
    };
    recorder.on_cursor_ring(on_main(open_cursor_ring), on_main(close_cursor_ring));
}

void use_program_commands(AppHooks& hooks, std::shared_ptr<Dispatcher>& dispatcher)
{
    hooks.create_states_before_intent = [&dispatcher](Shell& shell, SetupStates& states) {
        auto app = make_app_state(std::make_shared<ShellEvents>(shell));
        bind_capture(*app, shell_capture_desktop(shell, app->intent));
        if (app->recorder) bind_cursor_ring(*app->recorder, shell);
        app->allow_asset = [&shell](const std::filesystem::path& path) { shell.asset_scope().allow_file(path); };
        connect_global_shortcuts(*app);
        shell.use_global_shortcuts(app->shortcuts);
        states.pending_intent = app->intent;
        dispatcher = std::make_shared<Dispatcher>(std::move(app), program_commands());
    };
    hooks.invoke = [&dispatcher](Shell&, SetupStates&, const std::string& name, const nlohmann::json& args,
                                 const std::string&, BridgeReplyFn reply) {
        if (!dispatcher) return false;
        return dispatcher->invoke(name, args, [reply = std::move(reply)](Reply answer) {
            reply(answer.ok, answer.ok ? answer.json : answer.error_text());
        });
    };
    hooks.on_quit = [&dispatcher] {
        if (dispatcher && !shut_down_app(dispatcher->app(), dispatcher->screen())) {
            std::fputs("quitting while a job was still cleaning up\n", stderr);
        }
        stop_office_workers();
    };
}

AppHooks program_hooks(std::shared_ptr<Dispatcher>& dispatcher)
{
    AppHooks hooks;
    hooks.install_crash_hook = [](const std::filesystem::path& folder) { install_panic_hook(folder); };
    use_program_commands(hooks, dispatcher);
    return hooks;
}

void open_main_with_intent(Shell& shell, PendingIntent& pending, std::optional<Intent> intent)
{
    // Stored first: whatever happens to the window, the intent waits for the page.
    if (intent) pending.put(std::move(*intent));
    if (!shell.has_window(kMainLabel)) {
        const WindowEntry* entry = shell.context().window(kMainLabel);
        if (entry == nullptr) return;
        std::string error;
        if (!shell.create_window(*entry, &error)) {
            std::fprintf(stderr, "could not open the main window: %s\n", error.c_str());
            return;
        }
    }
    shell.show_window(kMainLabel);
    shell.unminimize_window(kMainLabel);
    shell.focus_window(kMainLabel);
    shell.emit_to(kMainLabel, "app://intent", nullptr);
}

void setup_app(Shell& shell, SetupStates& states, const AppHooks& hooks)
{
    if (auto executable = executable_path()) set_resource_dir(executable->parent_path());
    start_leftover_cleanup();
    if (auto local = local_app_dir()) {
        set_models_dir(*local / "models");
        if (hooks.install_crash_hook) hooks.install_crash_hook(*local / "crashes");
    }
    if (hooks.create_states_before_intent) hooks.create_states_before_intent(shell, states);
    if (!states.pending_intent) states.pending_intent = std::make_shared<PendingIntent>();
    if (hooks.create_states_after_intent) hooks.create_states_after_intent(shell, states);
    open_main_with_intent(shell, *states.pending_intent, std::nullopt);
}

int run(int argc, char** argv, AssetTable page_assets, AssetTable icons, AppHooks hooks)
{
    auto states = std::make_shared<SetupStates>();
    auto context = build_context(page_assets, icons);
    Shell shell(std::move(context));
    shell.on_invoke([&shell, states, invoke = hooks.invoke](const std::string& name, const nlohmann::json& args,
                                                            const std::string& label, BridgeReplyFn reply) {
        return invoke && invoke(shell, *states, name, args, label, std::move(reply));
    });
    shell.on_setup([states, &hooks](Shell& s) { setup_app(s, *states, hooks); });
    // A second launch only brings the window forward; its arguments and folder are
    // not used.
    shell.on_second_instance([states](Shell& s, std::vector<std::string>, std::string) {
        if (states->pending_intent) open_main_with_intent(s, *states->pending_intent, std::nullopt);
    });
    // Watched from before the start: a signal that comes while the setup step runs
    // (jobs may already be queued) ends the loop as soon as it runs.
    std::optional<QuitOnSignals> quit_on_signals(std::in_place, shell);
    if (!shell.start(argc, argv)) return 0;
    const int code = shell.run_loop();
    quit_on_signals.reset();
    hide_windows(shell);
    // Before the shell goes: the jobs' events go to its windows.
    if (hooks.on_quit) hooks.on_quit();
    return code;
}

} // namespace ruvo
