#pragma once
// The desktop shell: GTK windows showing the embedded page in WebKit views, the
// command channel between page and native side, events to pages, the page and asset
// protocols, the single-instance guard and the shell's own facilities (dialogs,
// opener, window control, events, app information, paths).
//
// Everything here runs on the main thread unless a function says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/asset_scope.h"

namespace ruvo
{

// Answers one command call: ok with the JSON text of the result, or not ok with the
// error text. May be called from any thread, exactly once.
using BridgeReplyFn = std::function<void(bool ok, std::string json_or_error)>;
// The program's own commands. Returns false when the command is not one of them
// (the page then gets "Command {name} not found"); otherwise it must call reply.
using InvokeFn = std::function<bool(const std::string& name, const nlohmann::json& args,
                                    const std::string& window_label, BridgeReplyFn reply)>;

class GlobalShortcuts;
class Shell;
using SetupFn = std::function<void(Shell&)>;
// A second launch: its arguments and working folder.
using SecondInstanceFn = std::function<void(Shell&, std::vector<std::string> args, std::string cwd)>;

struct ShellOptions {
    // Off in tests that run several shells; the program always has it on.
    bool single_instance = true;
    // Names the instance socket; defaults to the context's identifier.
    std::string instance_name;
    // Where WebKit keeps local storage and caches; defaults to the application's
    // data and cache folders.
    std::optional<std::string> data_dir;
    std::optional<std::string> cache_dir;
};

class Shell
{
  public:
    Shell(AppContext context, ShellOptions options = {});
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void on_invoke(InvokeFn handler);
    void on_setup(SetupFn hook);
    void on_second_instance(SecondInstanceFn handler);

    // Takes the single-instance name (a second launch forwards its arguments and
    // gets false: it should end with exit code 0), then starts GTK and the web
    // context, creates the windows marked "created at start" and runs the setup hook.
    bool start(int argc, char** argv);
    // Runs the event loop until the last window closes or quit() is called.
    int run_loop();
    void quit(int exit_code = 0);

    const AppContext& context() const;

    // Windows by label.
    bool create_window(const WindowEntry& entry, std::string* error = nullptr);
    bool has_window(const std::string& label) const;
    std::vector<std::string> window_labels() const;
    // The native window and view of a label (GtkWindow*, WebKitWebView*), or null.
    void* gtk_window(const std::string& label) const;
    void* web_view(const std::string& label) const;
    void show_window(const std::string& label);
    // Asks the window to close, as its close button would.
    void close_window(const std::string& label);
    bool window_visible(const std::string& label) const;
    void unminimize_window(const std::string& label);
    void focus_window(const std::string& label);
    // Moves and sizes a window in physical pixels.
    void place_window(const std::string& label, int x, int y, int width, int height);

    // Runs `work` on the main thread and waits for it (at once when called there).
    // Throws EngineError::Message when the event loop does not take it within a
    // minute (it has ended), and whatever `work` throws.
    void call_on_main(const std::function<void()>& work);

    // Events to every window, or to the one of `label`. Callable from any thread;
    // the payload reaches the page's listeners as a JSON value.
    void emit(const std::string& event, const nlohmann::json& payload);
    void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);

    // Files the asset protocol may serve. Callable from any thread.
    AssetScope& asset_scope();

    // The desktop-wide shortcuts the pages may register theirs with. On the main thread.
    void use_global_shortcuts(std::shared_ptr<GlobalShortcuts> shortcuts);

    // The page's origin, e.g. "ruvo://localhost".
    static std::string page_origin();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ruvo
