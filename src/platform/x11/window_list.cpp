/*
 * Builds the list of application windows with their titles and frames, top-most first. The window
 * manager's stacking list is tried first and the server's window tree is walked only when there is
 * none. Both walks run backwards over a bottom-to-top order, drop windows that are hidden, special
 * or our own, and pass a rectangle with the client to one last check before the window is added.
 * Any window can close between two requests, so a failed request about one only skips it, and the
 * errors collected on the connection are drained at the end.
 */
#include "platform/x11/window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "platform/x11/ewmh.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_property.h"

namespace ruvo
{
namespace
{

// The atom is cast to long because read_items() answers longs. An empty list contains nothing, so
// a window without the property counts as not having the atom.
bool contains(const std::vector<long>& items, Atom atom)
{
    return std::find(items.begin(), items.end(), static_cast<long>(atom)) != items.end();
}

// Looked up once per listing; the loops over the windows then only compare numbers.
struct WindowAtoms {
    explicit WindowAtoms(Display* display)
        : hidden(x11::atom(display, "_NET_WM_STATE_HIDDEN")),
          desktop(x11::atom(display, "_NET_WM_WINDOW_TYPE_DESKTOP")),
          dock(x11::atom(display, "_NET_WM_WINDOW_TYPE_DOCK")), utf8(x11::atom(display, "UTF8_STRING"))
    {
    }
    Atom hidden, desktop, dock, utf8;
};

// Only format 8 is accepted, since read_property() fills `bytes` for no other. `type` is written
// only on success, so the caller's initial value stays when the property is missing.
std::optional<std::string> text_property(Display* display, Window window, const char* name, Atom* type = nullptr)
{
    auto property = x11::read_property(display, window, name);
    if (!property || property->format != 8) return std::nullopt;
    if (type != nullptr) *type = property->type;
    return std::move(property->bytes);
}

std::string title_of(Display* display, Window window, const WindowAtoms& atoms)
{
    Atom net_type = None, wm_type = None;
    auto net_name = text_property(display, window, "_NET_WM_NAME", &net_type);
    // A _NET_WM_NAME of another type than UTF8_STRING is dropped, so its bytes are not taken for
    // UTF-8. When the property is missing the type is still None and there is nothing to drop.
    if (net_type != atoms.utf8) net_name.reset();
    const auto wm_name = text_property(display, window, "WM_NAME", &wm_type);
    // The flag tells window_title() that WM_NAME has the type STRING, which X defines as Latin-1
    // and not UTF-8.
    return window_title(net_name, wm_name, wm_type == XA_STRING);
}

// What the window manager tells about a client: on screen (mapped, not minimised), an
// application window (not a dock or the desktop), and not ours.
bool shown_application_window(Display* display, Window client, const WindowAtoms& atoms, pid_t own_pid)
{
    XWindowAttributes attributes{};
    // IsViewable also demands that every ancestor is mapped, so a client inside an unmapped frame
    // is left out although it is mapped itself.
    if (!XGetWindowAttributes(display, client, &attributes) || attributes.map_state != IsViewable) return false;
    if (contains(x11::read_items(display, client, "_NET_WM_STATE"), atoms.hidden)) return false;
    const auto types = x11::read_items(display, client, "_NET_WM_WINDOW_TYPE");
    if (contains(types, atoms.desktop) || contains(types, atoms.dock)) return false;
    const auto pid = x11::read_items(display, client, "_NET_WM_PID");
    // A window that does not state its process is kept: only a matching id marks it as ours.
    return pid.empty() || pid[0] != own_pid;
}

// The client's area on the root window.
std::optional<ScreenRect> client_rect(Display* display, Window client)
{
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Only the size is used from them; the position comes from translating the client's own
    // corner (0, 0) to the root window.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, client, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
    return ScreenRect{x, y, static_cast<std::uint32_t>(attributes.width),
                      static_cast<std::uint32_t>(attributes.height)};
}

void add_if_listable(std::vector<DesktopWindow>& windows, Display* display, Window client,
                     const std::optional<ScreenRect>& frame, const WindowAtoms& atoms)
{
    // No frame means the rectangle could not be had. Testing it first saves the title requests for
    // a window that is skipped anyway.
    if (!frame) return;
    std::string title = title_of(display, client, atoms);
    if (!listable_window(title, *frame)) return;
    windows.push_back(DesktopWindow{std::move(title), frame->x, frame->y, frame->width, frame->height});
}

// The window manager's list: clients bottom to top, frames from the extents it sets.
std::optional<std::vector<DesktopWindow>> from_stacking_list(Display* display, pid_t own_pid)
{
    const Window root = DefaultRootWindow(display);
    const auto stacking = x11::read_property(display, root, "_NET_CLIENT_LIST_STACKING");
    if (!stacking || stacking->format != 32) return std::nullopt;
    const WindowAtoms atoms(display);
    std::vector<DesktopWindow> windows;
    for (auto it = stacking->items.rbegin(); it != stacking->items.rend(); ++it) {
        const auto client = static_cast<Window>(*it);
        if (!shown_application_window(display, client, atoms, own_pid)) continue;
        const auto rect = client_rect(display, client);
        if (!rect) continue;
        // The first extents are the borders the window manager adds around the client, the second
        // the invisible shadow margin a client draws inside its own window. Either list is empty
        // when the window does not set it.
        add_if_listable(windows, display, client,
                        visible_frame(*rect, x11::read_items(display, client, "_NET_FRAME_EXTENTS"),
                                      x11::read_items(display, client, "_GTK_FRAME_EXTENTS")),
                        atoms);
    }
    return windows;
}

// The client inside a top-level window: the window itself or the first descendant
// that carries WM_STATE (a window manager's frame holds its client a level or two down).
Window client_of(Display* display, Window top, int depth = 0)
{
    // The search goes depth first and stops at the first match. Windows three levels below the top
    // are still tested, but their children are not, which bounds the requests spent on a deep
    // widget tree.
    if (x11::read_property(display, top, "WM_STATE")) return top;
    if (depth == 3) return None;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, top, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i)
            found = client_of(display, children[i], depth + 1);
    }
    // Freed only after the loop, which reads the array between the recursive calls. Xlib leaves it
    // null for a window without children.
    if (children != nullptr) XFree(children);
    return found;
}

// Without a window manager's list: the root's children, which the server keeps bottom
// to top; each is a frame (or an undecorated client) whose own rectangle is the frame.
std::vector<DesktopWindow> from_window_tree(Display* display, pid_t own_pid)
{
    const Window root_window = DefaultRootWindow(display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root_window, &root, &parent, &children, &count)) {
        throw EngineError::message("the X server did not list its windows");
    }
    // Copied so that the Xlib array can be freed before the loop, which has several early exits.
    const std::vector<Window> tops(children, children + count);
    if (children != nullptr) XFree(children);
    const WindowAtoms atoms(display);
    std::vector<DesktopWindow> windows;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        XWindowAttributes attributes{};
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // no application windows.
        if (!XGetWindowAttributes(display, *it, &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect) {
            continue;
        }
        const Window found = client_of(display, *it);
        // Without WM_STATE anywhere below, the top-level window itself is taken for the client.
        const Window client = found == None ? *it : found;
        const auto state = x11::read_items(display, client, "WM_STATE");
        // The first item of WM_STATE is the window's state. This finds minimised windows even
        // where nobody sets _NET_WM_STATE_HIDDEN.
        if (!state.empty() && state[0] == IconicState) continue;
        if (!shown_application_window(display, client, atoms, own_pid)) continue;
        // The title is read from the client but the rectangle from the top-level window, so the
        // decoration is already included and no extents are added.
        add_if_listable(windows, display, client, client_rect(display, *it), atoms);
    }
    return windows;
}

} // namespace

std::vector<DesktopWindow> list_windows(X11Display& display, pid_t own_pid)
{
    Display* x = display.get();
    auto windows = from_stacking_list(x, own_pid);
    // Only a missing list starts the tree walk. A list that is there but leaves no window after
    // filtering is a valid, empty answer.
    if (!windows) windows = from_window_tree(x, own_pid);
    // Windows that closed while we read them answer with errors; they are just left out.
    display.sync_errors();
    return std::move(*windows);
}

} // namespace ruvo
