// The shell's own facilities as the page calls them ("plugin:{facility}|{operation}").
// The grant table has already let the call through when these run.

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "config/security.h"
#include "platform/app_dirs.h"
#include "platform/folders.h"
#include "platform/shell/shell_impl.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;
namespace fs = std::filesystem;

// One page call, held by reference only: nothing here may be kept after handle_facility returns.
// An operation that answers later, as the dialogs do, must copy the reply function first.
struct Call {
    Shell::Impl& shell;
    ShellWindow& caller;
    const Json& args;
    const BridgeReplyFn& reply;

    // The value is turned into JSON text here, because a successful reply carries JSON while fail
    // passes a plain sentence.
    void ok(const Json& value) const { reply(true, json_text(value)); }
    void fail(const std::string& text) const { reply(false, text); }

    // A missing key, a null and a value of another type all come back as nothing, so {"label": 5}
    // reads as if no label had been given. Arguments that are not an object are handled the same
    // way.
    std::optional<std::string> text(const char* key) const
    {
        if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
        return args[key].get<std::string>();
    }
    // Only a JSON true counts. The number 1 and the string "true" both read as false, as does a
    // missing key.
    bool flag(const char* key) const
    {
        return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
    }
    // The window an operation acts on: the one named by "label", else the caller's.
    ShellWindow* target() const
    {
        // A label that names no window gives null rather than falling back to the caller, so users
        // of this method must check the result before touching it.
        auto label = text("label");
        return label ? shell.find(*label) : &caller;
    }
};

// Builds the answer for a call that lacks a required argument. The full command, such as
// plugin:event|listen, and the key each appear twice in the text, so callers pass the whole
// command and not just the operation.
std::string missing_key(const std::string& command, const char* key)
{
    return std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
           " missing required key " + key;
}

// --- event -----------------------------------------------------------------

void event_listen(const Call& call, const std::string& command)
{
    auto event = call.text("event");
    if (!event) return call.fail(missing_key(command, "event"));
    // The counter belongs to the shell and not to the window, so two windows never get the same id
    // from here.
    auto id = call.shell.next_listener_id++;
    call.caller.listeners.emplace(id, *event);
    call.ok(id);
}

void event_unlisten(const Call& call)
{
    // Erasing works on the caller's own listeners, so one window cannot remove those of another. A
    // missing id, a negative number or an id already gone changes nothing and still gets a null
    // answer, which lets a page unlisten twice.
    if (call.args.contains("eventId") && call.args["eventId"].is_number_unsigned()) {
        call.caller.listeners.erase(call.args["eventId"].get<std::uint64_t>());
    }
    call.ok(nullptr);
}

void event_emit(const Call& call, const std::string& command, bool to_target)
{
    auto event = call.text("event");
    if (!event) return call.fail(missing_key(command, "event"));
    // An event sent without a payload reaches its listeners with null, so they can read the field
    // in either case.
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    // With a target the event goes to the one window with that label; without it, to each window
    // that listens, the caller included.
    if (to_target) {
        auto target = call.text("target");
        if (!target) return call.fail(missing_key(command, "target"));
        call.shell.self->emit_to(*target, *event, payload);
    } else {
        call.shell.self->emit(*event, payload);
    }
    // The answer says that the event was handed over, not that anyone heard it: emit_to drops an
    // event for an unknown label without a word.
    call.ok(nullptr);
}

// --- window and webview ----------------------------------------------------

Json size_json(int width, int height)
{
    return {{"width", width}, {"height", height}};
}

// Describes a monitor in device pixels. GDK gives logical pixels, so a 1920 by 1080 area at x 1920
// with scale 2 becomes 3840 by 2160 at x 3840. A null monitor becomes JSON null, so callers can
// pass on a lookup that found none.
Json monitor_json(GdkMonitor* monitor)
{
    if (monitor == nullptr) return nullptr;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // GDK may know no model name; the page then sees null instead of an empty name.
    return {{"name", model != nullptr ? Json(valid_utf8(model)) : Json(nullptr)},
            {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
            {"size", size_json(area.width * scale, area.height * scale)},
            {"scaleFactor", scale}};
}

// True means that the call has been answered, even if with a failure; false means that the
// operation is unknown and no reply was sent, which leaves the answer to the caller. The window is
// looked up first, so a wrong label is reported even when the operation does not exist either.
bool window_operation(const Call& call, const std::string& operation)
{
    ShellWindow* target = call.target();
    if (target == nullptr) {
        call.fail("window not found");
        return true;
    }
    GtkWindow* window = GTK_WINDOW(target->window);
    // A window has no GDK window until it is realized. The state is then taken as 0, so such a
    // window reports itself as neither maximized, minimized nor fullscreen.
    GdkWindow* gdk = gtk_widget_get_window(target->window);
    GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
    // GTK measures in logical pixels and the page is given device pixels: sizes and positions are
    // multiplied by this factor on the way out and divided by it on the way in.
    int scale = gtk_widget_get_scale_factor(target->window);
    GdkDisplay* display = gtk_widget_get_display(target->window);

    // Operations that only read the window. The table is built on the first call and kept, so its
    // functions capture nothing and get the window and its state as arguments; a captured local
    // would dangle on the next call. Maximizable follows resizable, minimizable is fixed at true,
    // and the last two entries have no value here and answer null.
    static const std::map<std::string, std::function<Json(GtkWindow*, GdkWindowState)>> queries{
        {"title",
         [](GtkWindow* w, GdkWindowState) {
             // GTK gives null for a window that never had a title; the page gets an empty string.
             const char* title = gtk_window_get_title(w);
             return Json(valid_utf8(title != nullptr ? title : ""));
         }},
        {"is_maximized", [](GtkWindow*, GdkWindowState s) { return Json((s & GDK_WINDOW_STATE_MAXIMIZED) != 0); }},
        {"is_minimized", [](GtkWindow*, GdkWindowState s) { return Json((s & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
        {"is_fullscreen", [](GtkWindow*, GdkWindowState s) { return Json((s & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
        {"is_always_on_top", [](GtkWindow*, GdkWindowState s) { return Json((s & GDK_WINDOW_STATE_ABOVE) != 0); }},
        {"is_focused", [](GtkWindow* w, GdkWindowState) { return Json(gtk_window_is_active(w) != FALSE); }},
        {"is_decorated", [](GtkWindow* w, GdkWindowState) { return Json(gtk_window_get_decorated(w) != FALSE); }},
        {"is_resizable", [](GtkWindow* w, GdkWindowState) { return Json(gtk_window_get_resizable(w) != FALSE); }},
        {"is_maximizable", [](GtkWindow* w, GdkWindowState) { return Json(gtk_window_get_resizable(w) != FALSE); }},
        {"is_minimizable", [](GtkWindow*, GdkWindowState) { return Json(true); }},
        {"is_closable", [](GtkWindow* w, GdkWindowState) { return Json(gtk_window_get_deletable(w) != FALSE); }},
        {"is_enabled",
         [](GtkWindow* w, GdkWindowState) { return Json(gtk_widget_is_sensitive(GTK_WIDGET(w)) != FALSE); }},
        {"is_visible",
         [](GtkWindow* w, GdkWindowState) { return Json(gtk_widget_is_visible(GTK_WIDGET(w)) != FALSE); }},
        {"activity_name", [](GtkWindow*, GdkWindowState) { return Json(nullptr); }},
        {"scene_identifier", [](GtkWindow*, GdkWindowState) { return Json(nullptr); }},
    };
    if (auto found = queries.find(operation); found != queries.end()) {
        call.ok(found->second(window, state));
        return true;
    }
    if (operation == "scale_factor") {
        call.ok(scale);
    } else if (operation == "theme") {
        // This must be a gboolean and not a bool: g_object_get writes a whole int through the
        // pointer.
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        call.ok(dark ? "dark" : "light");
    } else if (operation == "inner_size" || operation == "outer_size") {
        // The inner size leaves out the window manager's frame. The outer size takes the frame's
        // extents, but falls back to the inner size while there is no GDK window. At scale 2, a
        // window of 800 by 600 answers 1600 by 1200.
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        if (operation == "outer_size" && gdk != nullptr) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            width = frame.width;
            height = frame.height;
        }
        call.ok(size_json(width * scale, height * scale));
    } else if (operation == "inner_position" || operation == "outer_position") {
        int x = 0, y = 0;
        // The inner position is the origin of the window's own area on the screen. Before the
        // window is realized there is no such origin, so both operations answer with GTK's window
        // position.
        if (gdk != nullptr && operation == "inner_position")
            gdk_window_get_origin(gdk, &x, &y);
        else
            gtk_window_get_position(window, &x, &y);
        call.ok(Json{{"x", x * scale}, {"y", y * scale}});
    } else if (operation == "cursor_position") {
        int x = 0, y = 0;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        // The position is relative to the screen, not to the window, and comes in logical pixels
        // like the rest.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        call.ok(Json{{"x", x * scale}, {"y", y * scale}});
    } else if (operation == "available_monitors") {
        Json list = Json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        }
        call.ok(list);
    } else if (operation == "current_monitor") {
        // A window that is not realized is on no monitor yet, hence null.
        call.ok(gdk != nullptr ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr));
    } else if (operation == "primary_monitor") {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // Some displays name no primary monitor; the first one then stands in. With no monitor at
        // all the answer is null.
        if (primary == nullptr && gdk_display_get_n_monitors(display) > 0)
            primary = gdk_display_get_monitor(display, 0);
        call.ok(monitor_json(primary));
    } else if (operation == "monitor_from_point") {
        // The page passes device pixels, so the point is divided by the window's scale before the
        // lookup: x 3000 at scale 2 asks for logical x 1500. A missing coordinate counts as 0.
        int x = call.args.value("x", 0), y = call.args.value("y", 0);
        call.ok(monitor_json(gdk_display_get_monitor_at_point(display, x / scale, y / scale)));
    } else if (operation == "get_all_windows") {
        Json labels = Json::array();
        for (const auto& [label, w] : call.shell.windows)
            labels.push_back(label);
        call.ok(labels);
    } else if (operation == "toggle_maximize") {
        // Decides by the state read at the top of this function. The window manager applies the
        // change later, so the reply does not mean that the window already has its new size.
        if (state & GDK_WINDOW_STATE_MAXIMIZED)
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        call.ok(nullptr);
    } else if (operation == "start_dragging") {
        // Starts a window-manager move from where the pointer is, as a press on a
        // title bar would.
        int x = 0, y = 0;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gdk_device_get_position(pointer, nullptr, &x, &y);
        // The pointer position stays in logical screen pixels here, unlike in cursor_position,
        // because GTK itself takes it. Button 1 is the button whose release ends the move.
        gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
        call.ok(nullptr);
    } else if (operation == "close") {
        // GTK sends the close request from its main loop and not inside this call, so the reply
        // below goes out while the window still exists.
        gtk_window_close(window);
        call.ok(nullptr);
    } else if (operation == "hide") {
        gtk_widget_hide(target->window);
        call.ok(nullptr);
    } else if (operation == "show") {
        gtk_widget_show(target->window);
        call.ok(nullptr);
    } else if (operation == "minimize") {
        gtk_window_iconify(window);
        call.ok(nullptr);
    } else if (operation == "unminimize") {
        gtk_window_deiconify(window);
        call.ok(nullptr);
    } else if (operation == "set_focus") {
        // Presenting does more than focus: it also shows a hidden window and brings back a
        // minimized one.
        gtk_window_present(window);
        call.ok(nullptr);
    } else {
        return false;
    }
    return true;
}

// Follows the same contract as window_operation: true once a reply has been sent, false for an
// unknown operation.
bool webview_operation(const Call& call, const std::string& operation)
{
    // Comes before the window lookup because it concerns all windows and must work whatever label
    // was passed. A window holds one web view, so both fields carry the same label.
    if (operation == "get_all_webviews") {
        Json list = Json::array();
        for (const auto& [label, w] : call.shell.windows)
            list.push_back({{"label", label}, {"windowLabel", label}});
        call.ok(list);
        return true;
    }
    ShellWindow* target = call.target();
    if (target == nullptr) {
        call.fail("webview not found");
        return true;
    }
    // The allocation is relative to the window and in logical pixels, so both answers below are
    // scaled like those of window_operation.
    GtkAllocation allocation{};
    gtk_widget_get_allocation(GTK_WIDGET(target->view), &allocation);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(target->view));
    if (operation == "webview_position") {
        call.ok(Json{{"x", allocation.x * scale}, {"y", allocation.y * scale}});
    } else if (operation == "webview_size") {
        call.ok(size_json(allocation.width * scale, allocation.height * scale));
    } else if (operation == "toggle_devtools") {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(target->view);
        // The inspector has a web view of its own only while it is open, which tells the two
        // halves of the toggle apart.
        if (webkit_web_inspector_get_web_view(inspector) != nullptr)
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        call.ok(nullptr);
    } else {
        return false;
    }
    return true;
}

// --- app ---------------------------------------------------------------------

bool app_operation(const Call& call, const std::string& operation)
{
    // These answers come from the program's fixed data and concern no window, so a label is not
    // looked at. The listener registrations are accepted and answered with null without doing
    // anything.
    const auto& context = call.shell.context;
    if (operation == "version")
        call.ok(context.version);
    else if (operation == "name")
        call.ok(context.package.name);
    else if (operation == "identifier")
        call.ok(context.identifier);
    else if (operation == "shell_version") {
        // Asks the WebKit library that is loaded at run time, which can be newer than the headers
        // the program was built with.
        call.ok(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
                std::to_string(webkit_get_micro_version()));
    } else if (operation == "bundle_type")
        call.ok(nullptr);
    else if (operation == "supports_multiple_windows")
        call.ok(true);
    else if (operation == "register_listener" || operation == "remove_listener")
        call.ok(nullptr);
    else
        return false;
    return true;
}

// --- dialog ------------------------------------------------------------------

struct DialogState {
    // What a dialog needs once the call that opened it has returned. It lives on the heap, passes
    // to the response handler as its data and is deleted there after the reply.
    BridgeReplyFn reply;
    bool multiple = false;
};

// Shows a file dialog and returns at once; the page's call stays open until the response handler
// answers it.
void dialog_files(const Call& call, bool save)
{
    bool directory = call.flag("directory");
    // The reply is copied because the Call and what it refers to may be gone by the time the user
    // chooses.
    auto* state = new DialogState{call.reply, call.flag("multiple")};
    // Saving wins over "directory": a save dialog asks for a file name even when that flag is set.
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto title = call.text("title").value_or(save ? "Save" : directory ? "Choose a folder" : "Open");
    // A native dialog is no widget and its parent does not own it. The reference made here is the
    // one that the response handler drops.
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(call.caller.window), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, state->multiple && !save);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (auto path = call.text("defaultPath")) {
        std::error_code error;
        // An existing folder is simply opened. Otherwise saving splits the path, so
        // /home/u/report.txt opens /home/u and proposes report.txt, which need not exist yet,
        // while opening selects the file itself. The error argument keeps an unreadable path from
        // throwing; it counts as no folder.
        if (fs::is_directory(*path, error))
            gtk_file_chooser_set_current_folder(chooser, path->c_str());
        else if (save) {
            gtk_file_chooser_set_current_folder(chooser, fs::path(*path).parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, fs::path(*path).filename().c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, path->c_str());
        }
    }
    if (call.args.contains("filters") && call.args["filters"].is_array()) {
        for (const auto& filter : call.args["filters"]) {
            // An entry without a list of extensions is left out, and the other filters still
            // apply.
            if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string("Files")).c_str());
            for (const auto& extension : filter["extensions"]) {
                if (!extension.is_string()) continue;
                // Patterns match case-insensitively: "*.[pP][nN][gG]".
                std::string pattern = "*.";
                for (char c : extension.get<std::string>()) {
                    // The cast to unsigned char is needed because bytes of a non-ASCII extension
                    // can be negative as char, which these functions do not accept. Digits and
                    // signs are copied as they are, so "mp3" becomes "*.[mM][pP]3".
                    if (std::isalpha(static_cast<unsigned char>(c))) {
                        pattern += '[';
                        pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        pattern += ']';
                    } else {
                        pattern += c;
                    }
                }
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            }
            // The chooser takes over the new filter's floating reference, so it is not released
            // here.
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
    }
    // Runs when the user has chosen or given up. The lambda has no captures, as a C callback
    // requires, and gets everything through its data pointer.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                         auto* state = static_cast<DialogState*>(data);
                         // Any response but acceptance leaves this null and is still sent as a
                         // success: giving up is an answer, not an error.
                         Json answer = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
                             // With "multiple" the page gets an array even for one file; without
                             // it, a single string.
                             if (state->multiple) {
                                 answer = Json::array();
                                 for (GSList* item = files; item != nullptr; item = item->next) {
                                     // File names on disk are plain bytes and need not be UTF-8,
                                     // which JSON text requires.
                                     answer.push_back(valid_utf8(static_cast<char*>(item->data)));
                                 }
                             } else if (files != nullptr) {
                                 answer = valid_utf8(static_cast<char*>(files->data));
                             }
                             g_slist_free_full(files, g_free);
                         }
                         state->reply(true, json_text(answer));
                         // The state goes only after its reply has been called, and the dialog's
                         // own reference is dropped last, since the signal came from it.
                         delete state;
                         g_object_unref(native);
                     }),
                     state);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void dialog_message(const Call& call)
{
    // Unknown kinds show as information and unknown button sets as a single OK, so a misspelt
    // option still gives a usable dialog.
    auto kind = call.text("kind").value_or("info");
    auto buttons = call.text("buttons").value_or("Ok");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
    GtkButtonsType button_set = buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                : buttons == "YesNo"  ? GTK_BUTTONS_YES_NO
                                                      : GTK_BUTTONS_OK;
    // The message goes in through "%s" because GTK takes a printf format here; a percent sign in
    // the text would otherwise be read as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(call.caller.window), GTK_DIALOG_MODAL, type, button_set, "%s",
                                               call.text("message").value_or("").c_str());
    if (auto title = call.text("title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* state = new DialogState{call.reply, false};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer data) {
                         auto* state = static_cast<DialogState*>(data);
                         // OK and Yes answer true. Cancel, No and closing the dialog without a
                         // button all answer false.
                         state->reply(true, json_text(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
                         delete state;
                         // GTK owns a top-level window, so the dialog is destroyed here and not
                         // merely unreferenced as the native file dialog is.
                         gtk_widget_destroy(GTK_WIDGET(widget));
                     }),
                     state);
    gtk_widget_show(dialog);
}

// --- opener --------------------------------------------------------------------

constexpr const char* kNoFileManager = "No file manager is set up to show folders on this system.";

// The desktop's file manager shows the file selected in its folder, through its
// D-Bus interface (started on demand by the bus when it is installed).
bool file_manager_shows(const fs::path& path)
{
    // Each failure along the way, from no session bus to no such service, ends in false without a
    // message, because reveal_in_folder then tries another way.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GVariant* result = nullptr;
    if (uri != nullptr) {
        const gchar* uris[] = {uri, nullptr};
        // The call waits for its answer, so the calling thread stands still for up to 3000
        // milliseconds. The arguments are a floating variant that the call consumes.
        result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        g_free(uri);
    }
    g_object_unref(bus);
    if (result == nullptr) return false;
    g_variant_unref(result);
    return true;
}

// Without that interface the folder is opened with the system's handler for folders.
// Answers what went wrong, or nothing.
std::optional<std::string> open_folder(const fs::path& folder)
{
    // GLib makes a URI only from an absolute path and gives null for a relative one.
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (uri == nullptr) return "Could not open the folder " + valid_utf8(folder.string());
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (opened) return std::nullopt;
    // No handler at all is the common case (a minimal desktop); a handler that failed
    // to start says why.
    std::string text = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)
                           ? std::string(kNoFileManager)
                           : "Could not open the folder: " + valid_utf8(error->message);
    g_error_free(error);
    return text;
}

// Tries the way that can select the file first. The fallback only opens the folder: for
// /home/u/a.txt it shows /home/u with nothing selected. Gives nothing on success and the text for
// the user otherwise.
std::optional<std::string> reveal_in_folder(const fs::path& path)
{
    if (file_manager_shows(path)) return std::nullopt;
    return open_folder(path.parent_path());
}

bool opener_operation(const Call& call, const std::string& command, const std::string& operation)
{
    if (operation == "open_url") {
        auto url = call.text("url");
        if (!url) {
            call.fail(missing_key(command, "url"));
        } else if (!opener_url_allowed(*url)) {
            call.fail("Not allowed to open url " + *url);
        } else {
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
                call.ok(nullptr);
            } else {
                call.fail(error->message);
                g_error_free(error);
            }
        }
    } else if (operation == "reveal_item_in_dir") {
        auto path = call.text("path");
        // The comma sends the failure and then returns true: the call counts as handled even
        // though an argument is missing.
        if (!path) return call.fail(missing_key(command, "path")), true;
        std::error_code error;
        // A relative path is refused as not found, so the result does not depend on the program's
        // working directory. The error argument turns a failing check into "does not exist"
        // instead of an exception.
        if (!fs::path(*path).is_absolute() || !fs::exists(*path, error)) {
            call.fail("File not found: " + *path);
        } else if (auto failure = reveal_in_folder(*path)) {
            call.fail(*failure);
        } else {
            call.ok(nullptr);
        }
    } else {
        return false;
    }
    return true;
}

// --- path ----------------------------------------------------------------------

std::optional<fs::path> base_directory(const std::string& name)
{
    // GLib gives null when the user's desktop has no such folder set up. The page then gets the
    // same "unknown path" as for a name that is not in the list.
    auto special = [](GUserDirectory which) -> std::optional<fs::path> {
        const char* dir = g_get_user_special_dir(which);
        return dir != nullptr ? std::optional<fs::path>(dir) : std::nullopt;
    };
    // Some names share a folder: appData with appConfig here, and data with localData below.
    if (name == "appData" || name == "appConfig") return roaming_app_dir();
    if (name == "appLocalData") return local_app_dir();
    if (name == "appCache") return cache_app_dir();
    if (name == "home") return fs::path(g_get_home_dir());
    if (name == "temp") return fs::path(g_get_tmp_dir());
    if (name == "config") return fs::path(g_get_user_config_dir());
    if (name == "data" || name == "localData") return fs::path(g_get_user_data_dir());
    if (name == "cache") return fs::path(g_get_user_cache_dir());
    if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
    if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
    if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
    if (name == "resource") return resource_dir();
    return std::nullopt;
}

bool path_operation(const Call& call, const std::string& command, const std::string& operation)
{
    // Collects the parts for join and resolve. Entries that are not strings are passed over, and a
    // missing list is an empty one.
    auto paths = [&]() {
        std::vector<fs::path> list;
        if (call.args.contains("paths") && call.args["paths"].is_array()) {
            for (const auto& p : call.args["paths"]) {
                if (p.is_string()) list.emplace_back(p.get<std::string>());
            }
        }
        return list;
    };
    auto one = call.text("path");
    // Sends the failure itself when the path is missing, so its users only have to stop; a second
    // reply from them would be one too many.
    auto need_path = [&]() {
        if (!one) call.fail(missing_key(command, "path"));
        return one.has_value();
    };
    if (operation == "resolve_directory") {
        auto name = call.text("directory");
        if (!name) return call.fail(missing_key(command, "directory")), true;
        auto base = base_directory(*name);
        if (!base) return call.fail("unknown path"), true;
        if (auto rest = call.text("path")) *base /= *rest;
        call.ok(valid_utf8(base->string()));
    } else if (operation == "join") {
        // Parts are joined as text with ".." left in place: "a", "..", "b" give "a/../b". An
        // absolute part discards what came before it, so "/a" and "/b" give "/b".
        fs::path joined;
        for (const auto& part : paths())
            joined /= part;
        call.ok(valid_utf8(joined.string()));
    } else if (operation == "resolve") {
        // Starts at the working directory and then cleans up the result: from /home/u, "../v"
        // becomes /home/v. This works on the text alone, so links on disk are not followed and the
        // path need not exist.
        fs::path joined = fs::current_path();
        for (const auto& part : paths())
            joined /= part;
        call.ok(valid_utf8(joined.lexically_normal().string()));
    } else if (operation == "resolve_program") {
        auto name = call.text("name");
        if (!name) return call.fail(missing_key(command, "name")), true;
        gchar* found = g_find_program_in_path(name->c_str());
        // A program that is not on the search path is a normal result and answers null, not a
        // failure.
        call.ok(found != nullptr ? Json(valid_utf8(found)) : Json(nullptr));
        g_free(found);
    } else if (operation == "normalize") {
        if (need_path()) call.ok(valid_utf8(fs::path(*one).lexically_normal().string()));
    } else if (operation == "basename") {
        if (!need_path()) return true;
        auto name = fs::path(*one).filename().string();
        // The extension is compared as given, dot included: "photo.png" with ".png" gives "photo",
        // and with "png" it gives "photo." instead.
        if (auto ext = call.text("ext"); ext && name.ends_with(*ext)) name.resize(name.size() - ext->size());
        call.ok(valid_utf8(name));
    } else if (operation == "dirname") {
        if (need_path()) call.ok(valid_utf8(fs::path(*one).parent_path().string()));
    } else if (operation == "extname") {
        if (!need_path()) return true;
        // Only the last extension counts and it is given without its dot: "a.tar.gz" answers "gz".
        // A name such as ".profile" has none and is reported as a failure.
        auto ext = fs::path(*one).extension().string();
        if (ext.empty())
            call.fail("the path has no extension");
        else
            call.ok(valid_utf8(ext.substr(1)));
    } else if (operation == "is_absolute") {
        if (need_path()) call.ok(fs::path(*one).is_absolute());
    } else {
        return false;
    }
    return true;
}

} // namespace

// Splits the command and passes it to the operations of its facility. False means that nothing
// here knows the command and that no reply was sent. The command must begin with "plugin:", since
// its first seven characters are skipped unread.
bool handle_facility(Shell::Impl& shell, ShellWindow& caller, const std::string& command, const Json& args,
                     const BridgeReplyFn& reply)
{
    auto bar = command.find('|');
    if (bar == std::string::npos) return false;
    // For "plugin:window|close" the bar is at index 13, so the six characters from index 7 give
    // "window" and the rest after the bar gives "close".
    std::string facility = command.substr(7, bar - 7); // after "plugin:"
    std::string operation = command.substr(bar + 1);
    Call call{shell, caller, args, reply};

    if (facility == "event") {
        if (operation == "listen")
            event_listen(call, command);
        else if (operation == "unlisten")
            event_unlisten(call);
        else if (operation == "emit")
            event_emit(call, command, false);
        else if (operation == "emit_to")
            event_emit(call, command, true);
        else
            return false;
        return true;
    }
    if (facility == "window") return window_operation(call, operation);
    if (facility == "webview") return webview_operation(call, operation);
    if (facility == "app") return app_operation(call, operation);
    if (facility == "opener") return opener_operation(call, command, operation);
    if (facility == "path") return path_operation(call, command, operation);
    if (facility == "dialog") {
        // The dialog's settings come wrapped in "options" or stand alone.
        const Json& settings =
            args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"] : args;
        // A second Call with the same reply but other arguments, so the dialog code reads its keys
        // the same way in both forms. It refers to the settings inside args and copies nothing.
        Call dialog{shell, caller, settings, reply};
        if (operation == "open")
            dialog_files(dialog, false);
        else if (operation == "save")
            dialog_files(dialog, true);
        else if (operation == "message")
            dialog_message(dialog);
        else
            return false;
        return true;
    }
    return false;
}

} // namespace ruvo
