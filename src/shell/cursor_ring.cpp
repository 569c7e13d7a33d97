#include "shell/cursor_ring.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace ruvo
{
namespace
{

constexpr guint kFollowPeriodMs = 16;

// Every 16 ms on the main loop, where the window lives: moves the ring under the pointer
// when the pointer moved; ends once the window is gone. The pointer is read through the
// toolkit's own display connection, so no second connection or thread touches X.
struct RingFollower {
    GWeakRef window{};
    std::optional<std::pair<int, int>> last;

    explicit RingFollower(GtkWidget* ring) { g_weak_ref_init(&window, ring); }
    ~RingFollower() { g_weak_ref_clear(&window); }
    RingFollower(const RingFollower&) = delete;
    RingFollower& operator=(const RingFollower&) = delete;
};

gboolean follow_pointer(gpointer data)
{
    auto& follower = *static_cast<RingFollower*>(data);
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&follower.window));
    if (widget == nullptr) return G_SOURCE_REMOVE;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) {
        // GDK gives the pointer in logical pixels, as it places windows.
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (follower.last != std::make_pair(x, y)) {
            follower.last = std::make_pair(x, y);
            const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
            const RingCorner corner = cursor_ring_corner(x * scale, y * scale, scale);
            gtk_window_move(GTK_WINDOW(widget), corner.x / scale, corner.y / scale);
        }
    }
    g_object_unref(widget);
    return G_SOURCE_CONTINUE;
}

void delete_follower(gpointer data)
{
    delete static_cast<RingFollower*>(data);
}

int saturated(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

WindowEntry cursor_ring_window()
{
    WindowEntry entry;
    entry.label = kCursorRingLabel;
    entry.page = "index.html";
    entry.title = "Ruvo cursor";
    entry.width = kCursorRingSize;
    entry.height = kCursorRingSize;
    entry.visible = false;
    // Held at its size by size hints (open_cursor_ring): GTK gives a window that cannot
    // be resized its page's natural size, which is far larger than the ring.
    entry.resizable = true;
    entry.decorations = false;
    entry.transparent = true;
    entry.always_on_top = true;
    entry.skip_taskbar = true;
    entry.focus = false;
    entry.drag_drop = false;
    return entry;
}

RingCorner cursor_ring_corner(int pointer_x, int pointer_y, double scale)
{
    const int half = saturated(scale * kCursorRingSize) / 2;
    return {pointer_x - half, pointer_y - half};
}

void open_cursor_ring(Shell& shell)
{
    const WindowEntry entry = cursor_ring_window();
    if (shell.has_window(entry.label)) return;
    if (!shell.create_window(entry)) return;
    auto* window = static_cast<GtkWidget*>(shell.gtk_window(entry.label));
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    // Neither smaller nor larger than the ring: the user cannot resize it either.
    GdkGeometry size{};
    size.min_width = size.max_width = kCursorRingSize;
    size.min_height = size.max_height = kCursorRingSize;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &size,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(GTK_WINDOW(window), kCursorRingSize, kCursorRingSize);
    // An empty input shape: the pointer's clicks and moves reach the windows below.
    // Without a compositor the see-through page shows opaque; it still passes clicks.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, nothing);
    cairo_region_destroy(nothing);
    shell.show_window(entry.label);
    g_timeout_add_full(G_PRIORITY_DEFAULT, kFollowPeriodMs, follow_pointer, new RingFollower(window), delete_follower);
}

void close_cursor_ring(Shell& shell)
{
    if (shell.has_window(kCursorRingLabel)) shell.close_window(kCursorRingLabel);
}

} // namespace ruvo
