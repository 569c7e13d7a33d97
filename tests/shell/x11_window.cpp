/*
 * Looks up a window by title among the direct children of the root window, then measures it or
 * asks it to close. Both public functions first set an XErrorTrap, since the window may vanish
 * between any two requests, and use the display GDK has open, so GDK must be initialised before
 * either is called.
 */
#include "shell/x11_window.h"

#include <gdk/gdkx.h>

namespace ruvo::testing
{
namespace
{

// Windows come and go while a test looks: one listed a moment ago may be gone when
// its title or size is read. Such errors are trapped rather than ending the test process.
class XErrorTrap
{
  public:
    XErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
    ~XErrorTrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
};

// The mapped top-level window of that title.
std::optional<Window> find_top_level(Display* display, const std::string& title)
{

    Window root = DefaultRootWindow(display), root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        // Windows without a name are skipped; the name Xlib hands out is freed here once compared.
        if (!XFetchName(display, children[i], &name) || name == nullptr) continue;
        bool match = title == name;
        XFree(name);
        XWindowAttributes attributes{};
        // IsViewable also needs every ancestor to be mapped, so a hidden window of the same title
        // is passed over.
        if (match && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

Display* test_display()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

} // namespace

std::optional<FoundWindow> find_window(const std::string& title)
{
    const XErrorTrap trap;
    Display* display = test_display();
    const auto window = find_top_level(display, title);
    if (!window) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, *window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window ignored = 0;
    // The x and y in the attributes are relative to the parent, so the window's own corner (0, 0)
    // is translated to root coordinates instead.
    XTranslateCoordinates(display, *window, DefaultRootWindow(display), 0, 0, &x, &y, &ignored);
    return FoundWindow{x, y, attributes.width, attributes.height};
}

bool close_window(const std::string& title)
{
    const XErrorTrap trap;
    Display* display = test_display();
    const auto window = find_top_level(display, title);
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. Success means it was sent, not that the window has closed.
    const bool sent = XSendEvent(display, *window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

} // namespace ruvo::testing
