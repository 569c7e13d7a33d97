// Files dragged onto a window reach its page as paths, which a web page alone never
// sees: "drag://enter" {paths}, "drag://over" {position}, "drag://drop" {paths,
// position} and "drag://leave" (null). WebKit keeps handling the drag as well, so the
// page's own drag events still fire.
//
// WebKit asks for the dragged data once, on a drag's first motion over the view, and
// never again: by the time the user lets go the paths are long here, and the drop is
// told to the page at once. Only a drop that comes before the data waits for it.

#include <nlohmann/json.hpp>

#include "shell/shell_impl.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

void send(ShellWindow& window, const std::string& type, int x, int y, bool with_paths)
{
    nlohmann::json payload = nullptr;
    if (with_paths) payload["paths"] = window.drag_paths;
    if (type != "leave") payload["position"] = {{"x", x}, {"y", y}};
    window.shell->deliver(window, "drag://" + type, json_text(payload));
}

std::vector<std::string> dragged_paths(GtkSelectionData* data)
{
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return paths;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(valid_utf8(path));
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    cancel_pending_leave(*window);
    // No motion follows a drop of the same drag: this is a new one, and a drop whose
    // data never came (the source gave up) is over.
    if (window->dropping) {
        window->dropping = false;
        window->drag_entered = false;
    }
    if (window->drag_entered) send(*window, "over", x, y, false);
    return FALSE;
}

void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint, guint, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    auto paths = dragged_paths(selection);
    if (paths.empty()) return;
    window->drag_paths = std::move(paths);
    if (window->dropping) {
        send(*window, "drop", x, y, true);
        window->dropping = false;
        window->drag_entered = false;
    } else if (!window->drag_entered) {
        window->drag_entered = true;
        send(*window, "enter", x, y, true);
    }
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    cancel_pending_leave(*window);
    if (window->drag_entered) {
        window->drag_entered = false;
        send(*window, "drop", x, y, true);
    } else {
        window->dropping = true;
    }
    return FALSE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data)
{
    // GTK says "leave" right before a drop as well; only a leave not followed by a drop
    // is one for the page.
    auto* window = static_cast<ShellWindow*>(data);
    if (!window->drag_entered || window->pending_leave != 0) return;
    window->pending_leave = g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
            auto* w = static_cast<ShellWindow*>(p);
            w->pending_leave = 0;
            if (w->dropping || !w->drag_entered) return G_SOURCE_REMOVE;
            w->drag_entered = false;
            send(*w, "leave", 0, 0, false);
            return G_SOURCE_REMOVE;
        },
        window);
}

} // namespace

void cancel_pending_leave(ShellWindow& window)
{
    if (window.pending_leave == 0) return;
    g_source_remove(window.pending_leave);
    window.pending_leave = 0;
}

void watch_file_drags(ShellWindow& window)
{
    GtkWidget* view = GTK_WIDGET(window.view);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &window);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &window);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &window);
}

} // namespace ruvo
