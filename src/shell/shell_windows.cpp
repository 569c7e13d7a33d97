// The program's windows: each a GTK window around one web view of the shared web
// context, made from its entry, and what the program and the pages do with them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/security.h"
#include "shell/shell_impl.h"

namespace ruvo
{
namespace
{

void open_externally(const char* uri)
{
    if (!opener_url_allowed(uri)) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "could not open %s: %s\n", uri, error->message);
        g_error_free(error);
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view text = uri != nullptr ? uri : "";
    bool own = is_own_page(uri) || text == "about:blank" || text == "about:srcdoc";
    if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing leaves the program's origin inside its windows. A link the user clicked
    // goes to the system's handler instead (web, e-mail and telephone links only).
    if (!own && webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // A new document starts without listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->listeners.clear();
}

void on_window_destroy(GtkWidget*, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    release_content(*window);
    cancel_pending_leave(*window);
    auto* shell = window->shell;
    if (shell->shutting_down) return;
    auto found = shell->windows.find(window->label);
    if (found == shell->windows.end() || found->second.get() != window) return;
    shell->windows.erase(found);
    // Closing the last window ends the program.
    if (shell->windows.empty() && shell->loop != nullptr) g_main_loop_quit(shell->loop);
}

} // namespace

// The content manager may outlive the view a little; it must not call into a window
// record that is gone.
void release_content(ShellWindow& window)
{
    if (window.content == nullptr) return;
    g_signal_handlers_disconnect_by_data(window.content, &window);
    g_object_unref(window.content);
    window.content = nullptr;
}

ShellWindow* Shell::Impl::find(const std::string& label) const
{
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

bool Shell::create_window(const WindowEntry& entry, std::string* error)
{
    auto& self = *impl_;
    if (self.web_context == nullptr) {
        if (error) *error = "the shell is not started";
        return false;
    }
    if (self.find(entry.label) != nullptr) {
        if (error) *error = "a window labelled " + entry.label + " already exists";
        return false;
    }
    auto window = std::make_unique<ShellWindow>();
    window->shell = &self;
    window->label = entry.label;
    window->entry = entry;

    add_bridge(*window);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, g_getenv("RUVO_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Painted by the processor into the window's own buffer. Composited (WebKit's choice
    // when left to it), the window kept showing an earlier frame: a page that changed once
    // and then rested, as Start's reason does when a form has been read, stayed painted
    // as it was before the change until something else changed.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    window->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self.web_context, "user-content-manager",
                                     window->content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    if (entry.drag_drop) watch_file_drags(*window);

    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk = GTK_WINDOW(window->window);
    gtk_window_set_title(gtk, entry.title.c_str());
    gtk_window_set_default_size(gtk, entry.width, entry.height);
    if (entry.min_width || entry.min_height) {
        GdkGeometry hints{};
        hints.min_width = entry.min_width.value_or(0);
        hints.min_height = entry.min_height.value_or(0);
        gtk_window_set_geometry_hints(gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gtk, entry.resizable);
    gtk_window_set_decorated(gtk, entry.decorations);
    gtk_window_set_keep_above(gtk, entry.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk, entry.skip_taskbar);
    gtk_window_set_accept_focus(gtk, entry.focus);
    if (entry.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window->window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window->window, visual);
        gtk_widget_set_app_paintable(window->window, TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(window->view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroy), window.get());
    gtk_widget_show(GTK_WIDGET(window->view));

    webkit_web_view_load_uri(window->view, page_url(entry.page).c_str());
    if (entry.visible) gtk_widget_show(window->window);
    self.windows.emplace(entry.label, std::move(window));
    return true;
}

bool Shell::has_window(const std::string& label) const
{
    return impl_->find(label) != nullptr;
}

std::vector<std::string> Shell::window_labels() const
{
    std::vector<std::string> labels;
    for (const auto& [label, window] : impl_->windows)
        labels.push_back(label);
    return labels;
}

void* Shell::gtk_window(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr ? window->window : nullptr;
}

void* Shell::web_view(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr ? window->view : nullptr;
}

void Shell::show_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_widget_show(window->window);
}

void Shell::close_window(const std::string& label)
{
    auto* window = impl_->find(label);
    if (window == nullptr) return;
    // GTK only asks shown windows to close; one never shown is simply destroyed.
    if (gtk_widget_get_realized(window->window)) {
        gtk_window_close(GTK_WINDOW(window->window));
    } else {
        gtk_widget_destroy(window->window);
    }
}

bool Shell::window_visible(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr && gtk_widget_get_visible(window->window);
}

void Shell::place_window(const std::string& label, int x, int y, int width, int height)
{
    auto* window = impl_->find(label);
    if (window == nullptr) return;
    // GTK places windows in logical pixels.
    const int scale = std::max(1, gtk_widget_get_scale_factor(window->window));
    gtk_window_move(GTK_WINDOW(window->window), x / scale, y / scale);
    gtk_window_resize(GTK_WINDOW(window->window), std::max(1, width / scale), std::max(1, height / scale));
}

void Shell::unminimize_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_window_deiconify(GTK_WINDOW(window->window));
}

void Shell::focus_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_window_present(GTK_WINDOW(window->window));
}

} // namespace ruvo
