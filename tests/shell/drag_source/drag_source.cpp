// A file manager's drag in miniature, for the drop tests: a small window offering
// files as text/uri-list is dragged with the real pointer (XTest) onto a point of the
// screen. Driving the pointer rather than speaking XDND by hand keeps GTK's own drag
// source in the loop, with the timing a user's drag has.
//
//   drag_source [--leave] [--hold MS] X Y FILE...
//
// X, Y: the root-window point to drop on. --hold: how long the pointer rests there
// before the button goes up (default 400 ms). --leave: after resting there, the
// pointer goes back to the source window and is released over it, so the target
// only sees the drag pass. Exit status: 0 the drop was accepted, 1 it was refused or
// cancelled, 2 bad arguments, 3 the drag never began.

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kSize = 100;
constexpr int kSteps = 24;
constexpr guint kStepMs = 15;

struct Drag {
    int target_x = 0, target_y = 0;
    int source_x = 0, source_y = 0;
    guint hold_ms = 400;
    bool leave = false;
    std::vector<std::string> uris;

    Display* display = nullptr;
    int step = 0;
    bool began = false;
    bool failed = false;
    int status = 3;
};

void move_pointer(Drag& drag, int x, int y)
{
    XTestFakeMotionEvent(drag.display, -1, x, y, CurrentTime);
    XFlush(drag.display);
}

void button(Drag& drag, bool down)
{
    XTestFakeButtonEvent(drag.display, 1, down ? True : False, CurrentTime);
    XFlush(drag.display);
}

// The pointer's way from `from` to `to` in even steps, one per tick.
gboolean glide(Drag& drag, int from_x, int from_y, int to_x, int to_y)
{
    ++drag.step;
    move_pointer(drag, from_x + (to_x - from_x) * drag.step / kSteps, from_y + (to_y - from_y) * drag.step / kSteps);
    return drag.step < kSteps ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean release(gpointer data)
{
    auto& drag = *static_cast<Drag*>(data);
    button(drag, false);
    // A drag that never began leaves nothing to wait for.
    g_timeout_add(
        5000,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    return G_SOURCE_REMOVE;
}

gboolean go_back(gpointer data)
{
    auto& drag = *static_cast<Drag*>(data);
    drag.step = 0;
    g_timeout_add(
        kStepMs,
        [](gpointer p) -> gboolean {
            auto& d = *static_cast<Drag*>(p);
            if (glide(d, d.target_x, d.target_y, d.source_x, d.source_y) == G_SOURCE_CONTINUE) return G_SOURCE_CONTINUE;
            g_timeout_add(200, release, p);
            return G_SOURCE_REMOVE;
        },
        data);
    return G_SOURCE_REMOVE;
}

// A resting hand still moves a little: small moves over the target while it waits,
// as the target's drag-motion keeps coming.
gboolean rest(gpointer data)
{
    auto& drag = *static_cast<Drag*>(data);
    guint ticks = drag.hold_ms / 50;
    for (guint i = 1; i <= ticks; ++i) {
        g_timeout_add(
            i * 50,
            [](gpointer p) -> gboolean {
                auto& d = *static_cast<Drag*>(p);
                d.step = (d.step + 1) % 2;
                move_pointer(d, d.target_x + d.step, d.target_y);
                return G_SOURCE_REMOVE;
            },
            data);
    }
    g_timeout_add(drag.hold_ms + 10, drag.leave ? go_back : release, data);
    return G_SOURCE_REMOVE;
}

gboolean press(gpointer data)
{
    auto& drag = *static_cast<Drag*>(data);
    move_pointer(drag, drag.source_x, drag.source_y);
    button(drag, true);
    drag.step = 0;
    g_timeout_add(
        kStepMs,
        [](gpointer p) -> gboolean {
            auto& d = *static_cast<Drag*>(p);
            if (glide(d, d.source_x, d.source_y, d.target_x, d.target_y) == G_SOURCE_CONTINUE) return G_SOURCE_CONTINUE;
            rest(p);
            return G_SOURCE_REMOVE;
        },
        data);
    return G_SOURCE_REMOVE;
}

bool parse_int(const char* text, int& out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000) return false;
    out = static_cast<int>(value);
    return true;
}

bool parse(int argc, char** argv, Drag& drag)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--leave") {
            drag.leave = true;
        } else if (arg == "--hold" && i + 1 < argc) {
            int hold = 0;
            if (!parse_int(argv[++i], hold)) return false;
            drag.hold_ms = static_cast<guint>(hold);
        } else {
            break;
        }
    }
    if (argc - i < 3 || !parse_int(argv[i], drag.target_x) || !parse_int(argv[i + 1], drag.target_y)) return false;
    for (i += 2; i < argc; ++i) {
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(argv[i], nullptr, &error);
        if (uri == nullptr) {
            std::fprintf(stderr, "drag_source: %s\n", error->message);
            g_error_free(error);
            return false;
        }
        drag.uris.emplace_back(uri);
        g_free(uri);
    }
    return true;
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data)
{
    auto& drag = *static_cast<Drag*>(data);
    std::vector<gchar*> uris;
    for (auto& uri : drag.uris)
        uris.push_back(uri.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(selection, uris.data());
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    Drag drag;
    if (!parse(argc, argv, drag)) {
        std::fprintf(stderr, "usage: drag_source [--leave] [--hold MS] X Y FILE...\n");
        return 2;
    }
    drag.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int ignored = 0;
    if (!XTestQueryExtension(drag.display, &ignored, &ignored, &ignored, &ignored)) {
        std::fprintf(stderr, "drag_source: the display has no XTest\n");
        return 2;
    }

    // In a corner of the screen, away from the windows under test.
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    int left = screen.x + screen.width - kSize - 20, top = screen.y + screen.height - kSize - 20;
    drag.source_x = left + kSize / 2;
    drag.source_y = top + kSize / 2;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), left, top);
    gtk_window_set_default_size(GTK_WINDOW(window), kSize, kSize);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(area);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), &drag);
    g_signal_connect(area, "drag-begin",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) { static_cast<Drag*>(p)->began = true; }),
                     &drag);
    g_signal_connect(area, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer p) {
                         static_cast<Drag*>(p)->failed = true;
                         return FALSE;
                     }),
                     &drag);
    g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                         auto& d = *static_cast<Drag*>(p);
                         d.status = d.failed ? 1 : 0;
                         gtk_main_quit();
                     }),
                     &drag);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                         g_timeout_add(200, press, p);
                         return FALSE;
                     }),
                     &drag);
    gtk_widget_show_all(window);
    gtk_main();
    if (!drag.began) std::fprintf(stderr, "drag_source: the drag did not begin\n");
    return drag.status;
}
