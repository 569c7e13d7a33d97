#pragma once
// Internals shared by the shell's source files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "platform/x11/global_shortcuts.h"
#include "shell/media_server.h"
#include "shell/shell.h"

namespace ruvo
{

struct ShellWindow {
    Shell::Impl* shell = nullptr;
    std::string label;
    WindowEntry entry;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Listener id -> event name, as registered by the page now loaded.
    std::map<std::uint64_t, std::string> listeners;
    // Files dragged over the window: the paths and whether a drop is under way.
    std::vector<std::string> drag_paths;
    bool drag_entered = false;
    bool dropping = false;
    guint pending_leave = 0;
};

struct Shell::Impl {
    Shell* self = nullptr;
    AppContext context;
    ShellOptions options;
    InvokeFn invoke;
    SetupFn setup;
    SecondInstanceFn second_instance;

    WebKitWebContext* web_context = nullptr;
    std::map<std::string, std::unique_ptr<ShellWindow>> windows;
    AssetScope scope;
    // The scope's files for the media player; none when no loopback port could be had.
    std::unique_ptr<MediaServer> media;
    std::optional<SingleInstance> instance;
    guint instance_watch = 0;
    GMainLoop* loop = nullptr;
    int exit_code = 0;
    bool shutting_down = false;
    std::string html_policy;
    std::uint64_t next_listener_id = 1;
    // Closures queued for the main thread check this before touching the shell.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // The desktop-wide shortcuts, and those of them the pages registered (with the
    // label of the window that did), which go when the shell goes.
    std::shared_ptr<GlobalShortcuts> shortcuts = GlobalShortcuts::unavailable();
    std::map<KeyCombo, std::string> page_shortcuts;

    ShellWindow* find(const std::string& label) const;
    void deliver(ShellWindow& window, const std::string& event, const std::string& payload_text);
    void handle_call(ShellWindow& window, const std::string& command, const nlohmann::json& args, BridgeReplyFn reply);
};

// Pages and assets (shell_pages.cpp): the address of one of the program's pages, whether
// an address is one of them, and the two schemes that serve them and the allowed files.
std::string page_url(const std::string& page);
bool is_own_page(const char* uri);
void register_page_schemes(Shell::Impl& self);

// Gives a new window's content manager the bridge (shell_bridge.cpp): the page's side of
// it on the program's own pages only, and the handler of its command calls.
void add_bridge(ShellWindow& window);
// Lets go of a window's content manager, which may outlive the view a little
// (shell_windows.cpp).
void release_content(ShellWindow& window);

// Turns files dragged onto the window into "drag://..." events for its page.
void watch_file_drags(ShellWindow& window);
// Drops a "drag://leave" that is still waiting to be sent.
void cancel_pending_leave(ShellWindow& window);

// Runs `work` on the main thread (at once when already there).
void run_on_main(std::function<void()> work);

// A reply's JSON text for a value; strings that are not UTF-8 get U+FFFD.
std::string json_text(const nlohmann::json& value);

} // namespace ruvo
