#include "platform/shell/cursor_ring.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "core/error.h"
#include "platform/x11/pointer_input.h"

namespace ruvo
{
namespace
{

constexpr std::chrono::milliseconds kFollowPeriod{16};

// What the follower thread and the main thread share. The window is only ever
// touched on the main thread; the thread only reads the pointer.
struct RingFollower {
    GWeakRef window{};
    std::atomic<bool> gone{false};
    // One move at a time waits for the main loop: a busy loop is not flooded.
    std::atomic<bool> move_pending{false};

    explicit RingFollower(GtkWidget* ring) { g_weak_ref_init(&window, ring); }
    ~RingFollower() { g_weak_ref_clear(&window); }
    RingFollower(const RingFollower&) = delete;
    RingFollower& operator=(const RingFollower&) = delete;
};

struct MoveRequest {
    std::shared_ptr<RingFollower> follower;
    std::optional<PointerPosition> at;
};

// On the main thread: moves the ring under the pointer, or notes that it is gone.
gboolean move_ring(gpointer data)
{
    auto* request = static_cast<MoveRequest*>(data);
    RingFollower& follower = *request->follower;
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&follower.window));
    if (widget == nullptr) {
        follower.gone = true;
    } else {
        if (request->at) {
            const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
            const RingCorner corner = cursor_ring_corner(request->at->x, request->at->y, scale);
            // GTK places windows in logical pixels.
            gtk_window_move(GTK_WINDOW(widget), corner.x / scale, corner.y / scale);
        }
        g_object_unref(widget);
    }
    follower.move_pending = false;
    return G_SOURCE_REMOVE;
}

void delete_request(gpointer data)
{
    delete static_cast<MoveRequest*>(data);
}

// The thread's body: reads the pointer and asks the main loop to move the ring when it
// moved (and, either way, whether the ring is still there), until the ring is gone.
void follow_pointer(const std::shared_ptr<RingFollower>& follower)
{
    std::unique_ptr<PointerInput> pointer;
    try {
        pointer = open_x11_pointer_input();
    } catch (const EngineError&) {
        // No pointer to follow: the ring stays where it was shown.
    }
    std::optional<PointerPosition> last;
    while (!follower->gone) {
        if (!follower->move_pending.exchange(true)) {
            std::optional<PointerPosition> at = pointer ? pointer->position() : std::nullopt;
            if (at && at == last) at.reset();
            if (at) last = at;
            g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, move_ring, new MoveRequest{follower, at},
                                       delete_request);
        }
        std::this_thread::sleep_for(kFollowPeriod);
    }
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
    std::thread(follow_pointer, std::make_shared<RingFollower>(window)).detach();
}

void close_cursor_ring(Shell& shell)
{
    if (shell.has_window(kCursorRingLabel)) shell.close_window(kCursorRingLabel);
}

} // namespace ruvo
