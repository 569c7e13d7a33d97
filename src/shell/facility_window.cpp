// Window queries and the few window actions the page may take: show, hide, close,
// focus, (un)minimize, toggle maximize, a move from the drag region, and the light or
// dark look of what GTK draws. Each acts on the window named by "label", else the
// caller's. Sizes and positions are in device pixels.

#include "shell/facility_table.h"
#include "shell/window_place.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;

// The window an operation acts on, read once per call.
struct TargetWindow {
    // A reference, so the struct must not outlive the call it was made for.
    ShellWindow& shell_window;
    GtkWindow* window;
    // Null until GTK has realized the window; operations that use it check for that first.
    GdkWindow* gdk;
    // The state as it was before the operation ran, or no flags at all without a GDK window.
    GdkWindowState state;
    // Device pixels per GTK pixel, a whole number. GTK and GDK measure in their own pixels, so
    // values are multiplied by this on the way out to the page.
    int scale;
    GdkDisplay* display;
};

using WindowOperation = std::function<void(const FacilityCall&, const TargetWindow&)>;

// Wraps an operation so that it runs only when its window exists; otherwise the call fails here.
// The operation itself must answer the call, which query and action do for the functions they
// wrap.
FacilityHandler on_window(WindowOperation operation)
{
    return [operation = std::move(operation)](const FacilityCall& call) {
        ShellWindow* target = call.target();
        if (target == nullptr) return call.fail("window not found");
        GdkWindow* gdk = gtk_widget_get_window(target->window);
        operation(call,
                  TargetWindow{*target, GTK_WINDOW(target->window), gdk,
                               gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0),
                               gtk_widget_get_scale_factor(target->window), gtk_widget_get_display(target->window)});
    };
}

// Answers a value read from the window.
FacilityHandler query(Json (*read)(const TargetWindow&))
{
    return on_window([read](const FacilityCall& call, const TargetWindow& w) { call.ok(read(w)); });
}

// Changes the window and answers null.
FacilityHandler action(void (*act)(const TargetWindow&))
{
    // The null goes out as soon as act returns. Minimizing or maximizing is a request to the
    // window manager, so the change may still be under way when the page gets its answer.
    return on_window([act](const FacilityCall& call, const TargetWindow& w) {
        act(w);
        call.ok(nullptr);
    });
}

// Tests the state read at the start of the call, so a window without a GDK window answers false
// for whichever flag is asked.
FacilityHandler state_flag(GdkWindowState flag)
{
    return on_window([flag](const FacilityCall& call, const TargetWindow& w) { call.ok((w.state & flag) != 0); });
}

// Takes sizes that are already in device pixels, unlike point_json, which does the scaling itself.
Json size_json(int width, int height)
{
    return {{"width", width}, {"height", height}};
}

// Scales as it writes: the point 10, 20 at scale 2 becomes 20, 40. Callers must pass unscaled
// coordinates.
Json point_json(int x, int y, int scale)
{
    return {{"x", x * scale}, {"y", y * scale}};
}

// Uses the monitor's own scale, not the window's, since the two may differ: a 1920 by 1080
// geometry at scale 2 is reported as 3840 by 2160. No monitor gives null, and so does the name of
// a monitor whose model is unknown.
Json monitor_json(GdkMonitor* monitor)
{
    if (monitor == nullptr) return nullptr;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model != nullptr ? Json(valid_utf8(model)) : Json(nullptr)},
            {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
            {"size", size_json(area.width * scale, area.height * scale)},
            {"scaleFactor", scale}};
}

// Gives screen coordinates in GDK's pixels, left unscaled because start_dragging hands them
// straight back to GTK; cursor_position scales them for the page.
void pointer_position(const TargetWindow& w, int& x, int& y)
{
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(w.display));
    gdk_device_get_position(pointer, nullptr, &x, &y);
}

// GTK returns null for a window that was never given a title; the page then gets an empty string.
Json title(const TargetWindow& w)
{
    const char* text = gtk_window_get_title(w.window);
    return valid_utf8(text != nullptr ? text : "");
}

// Shared by theme and set_theme, so that one reads the same setting the other writes.
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Reads the setting as it stands now, whether it came from set_theme or from the desktop.
Json theme(const TargetWindow&)
{
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), kPreferDark, &dark, nullptr);
    return dark ? "dark" : "light";
}

// The page's theme for what GTK draws itself, such as the open list of a drop-down:
// "light" or "dark", or null to follow the desktop again. The setting is the
// program's, so every window follows it.
void set_theme(const FacilityCall& call, const TargetWindow&)
{
    // Json's value() throws on anything but an object, so other arguments are treated like a
    // missing "value": as null, which resets the theme.
    const Json value = call.args.is_object() ? call.args.value("value", Json(nullptr)) : Json(nullptr);
    GtkSettings* settings = gtk_settings_get_default();
    if (value.is_null()) {
        // Drops the value the program set, letting the desktop's own show through again; writing
        // FALSE would force light instead.
        gtk_settings_reset_property(settings, kPreferDark);
    } else if (value == "light" || value == "dark") {
        g_object_set(settings, kPreferDark, value == "dark" ? TRUE : FALSE, nullptr);
    } else {
        // Nothing has been changed at this point. dump() writes the value as JSON, so a string
        // appears in the message with its quotes.
        return call.fail("invalid args `value` for command `" + call.command + "`: unknown variant " + value.dump() +
                         ", expected `light` or `dark`");
    }
    call.ok(nullptr);
}

// The size without the window manager's frame: 800 by 600 at scale 2 is answered as 1600 by 1200.
Json inner_size(const TargetWindow& w)
{
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return size_json(width * w.scale, height * w.scale);
}

// The frame can only be measured through the GDK window; until there is one, the size without the
// frame stands in.
Json outer_size(const TargetWindow& w)
{
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    if (w.gdk != nullptr) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(w.gdk, &frame);
        width = frame.width;
        height = frame.height;
    }
    return size_json(width * w.scale, height * w.scale);
}

// The origin of the GDK window lies inside the window manager's frame. Before that window exists,
// the position GTK keeps is the nearest answer.
Json inner_position(const TargetWindow& w)
{
    int x = 0, y = 0;
    if (w.gdk != nullptr)
        gdk_window_get_origin(w.gdk, &x, &y);
    else
        gtk_window_get_position(w.window, &x, &y);
    return point_json(x, y, w.scale);
}

// With GTK's default gravity this is the corner of the frame, so it differs from inner_position by
// the frame's left and top borders.
Json outer_position(const TargetWindow& w)
{
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    return point_json(x, y, w.scale);
}

Json cursor_position(const TargetWindow& w)
{
    int x = 0, y = 0;
    pointer_position(w, x, y);
    return point_json(x, y, w.scale);
}

Json available_monitors(const TargetWindow& w)
{
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(w.display); ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(w.display, i)));
    }
    return list;
}

// Without a GDK window there is nothing to locate on a monitor, so the answer is null.
Json current_monitor(const TargetWindow& w)
{
    return w.gdk != nullptr ? monitor_json(gdk_display_get_monitor_at_window(w.display, w.gdk)) : Json(nullptr);
}

// GDK may know of no primary monitor, as under Wayland; the first one then takes its place. With
// no monitors at all the answer is null.
Json primary_monitor(const TargetWindow& w)
{
    GdkMonitor* primary = gdk_display_get_primary_monitor(w.display);
    if (primary == nullptr && gdk_display_get_n_monitors(w.display) > 0)
        primary = gdk_display_get_monitor(w.display, 0);
    return monitor_json(primary);
}

// Goes the opposite way to the other functions: the page's device pixels are divided back into
// GDK's, so x 3000 at scale 2 looks up 1500. A coordinate left out counts as 0.
void monitor_from_point(const FacilityCall& call, const TargetWindow& w)
{
    int x = call.args.value("x", 0), y = call.args.value("y", 0);
    call.ok(monitor_json(gdk_display_get_monitor_at_point(w.display, x / w.scale, y / w.scale)));
}

// Lists the labels of the shell's windows. The target is not used, yet on_window still has to find
// one, or the call fails before reaching this.
void get_all_windows(const FacilityCall& call, const TargetWindow&)
{
    Json labels = Json::array();
    for (const auto& [label, window] : call.shell.windows)
        labels.push_back(label);
    call.ok(labels);
}

// Decides by the state read when the call began, before either request is made.
void toggle_maximize(const TargetWindow& w)
{
    if (w.state & GDK_WINDOW_STATE_MAXIMIZED)
        gtk_window_unmaximize(w.window);
    else
        gtk_window_maximize(w.window);
}

// Starts a window-manager move from where the pointer is, as a press on a title bar
// would.
void start_dragging(const TargetWindow& w)
{
    int x = 0, y = 0;
    pointer_position(w, x, y);
    // The 1 is the primary mouse button, whose release ends the move. No input event is at hand to
    // take a time from, hence GDK_CURRENT_TIME.
    gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
}

} // namespace

// Operations that read arguments or answer for themselves go through on_window directly; the rest
// use query, action or state_flag. The lambdas given to query and action must capture nothing,
// since both take plain function pointers.
std::vector<FacilityRow> window_facility_rows()
{
    return {
        {"window|title", query(title)},
        {"window|theme", query(theme)},
        {"window|set_theme", on_window(set_theme)},
        {"window|scale_factor", query([](const TargetWindow& w) { return Json(w.scale); })},
        {"window|inner_position", query(inner_position)},
        {"window|outer_position", query(outer_position)},
        {"window|inner_size", query(inner_size)},
        {"window|outer_size", query(outer_size)},
        {"window|cursor_position", query(cursor_position)},
        {"window|available_monitors", query(available_monitors)},
        {"window|current_monitor", query(current_monitor)},
        {"window|primary_monitor", query(primary_monitor)},
        {"window|monitor_from_point", on_window(monitor_from_point)},
        {"window|get_all_windows", on_window(get_all_windows)},
        {"window|activity_name", query([](const TargetWindow&) { return Json(nullptr); })},
        {"window|scene_identifier", query([](const TargetWindow&) { return Json(nullptr); })},
        {"window|is_always_on_top", state_flag(GDK_WINDOW_STATE_ABOVE)},
        {"window|is_closable",
         query([](const TargetWindow& w) { return Json(gtk_window_get_deletable(w.window) != FALSE); })},
        {"window|is_decorated",
         query([](const TargetWindow& w) { return Json(gtk_window_get_decorated(w.window) != FALSE); })},
        {"window|is_enabled",
         query([](const TargetWindow& w) { return Json(gtk_widget_is_sensitive(GTK_WIDGET(w.window)) != FALSE); })},
        {"window|is_focused",
         query([](const TargetWindow& w) { return Json(gtk_window_is_active(w.window) != FALSE); })},
        {"window|is_fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN)},
        {"window|is_maximizable",
         query([](const TargetWindow& w) { return Json(gtk_window_get_resizable(w.window) != FALSE); })},
        {"window|is_maximized", state_flag(GDK_WINDOW_STATE_MAXIMIZED)},
        {"window|is_minimizable", query([](const TargetWindow&) { return Json(true); })},
        {"window|is_minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED)},
        {"window|is_resizable",
         query([](const TargetWindow& w) { return Json(gtk_window_get_resizable(w.window) != FALSE); })},
        {"window|is_visible",
         query([](const TargetWindow& w) { return Json(gtk_widget_is_visible(GTK_WIDGET(w.window)) != FALSE); })},
        {"window|toggle_maximize", action(toggle_maximize)},
        {"window|start_dragging", action(start_dragging)},
        {"window|close", action([](const TargetWindow& w) { gtk_window_close(w.window); })},
        {"window|hide", action([](const TargetWindow& w) { hide_keeping_place(w.shell_window.window); })},
        {"window|show", action([](const TargetWindow& w) { show_in_place(w.shell_window.window); })},
        {"window|minimize", action([](const TargetWindow& w) { gtk_window_iconify(w.window); })},
        {"window|unminimize", action([](const TargetWindow& w) { gtk_window_deiconify(w.window); })},
        {"window|set_focus", action([](const TargetWindow& w) { gtk_window_present(w.window); })},
    };
}

} // namespace ruvo
