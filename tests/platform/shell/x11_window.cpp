#include "platform/shell/x11_window.h"

#include <gdk/gdkx.h>

namespace ruvo::testing
{

std::optional<FoundWindow> find_window(const std::string& title)
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window root = DefaultRootWindow(display), root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return std::nullopt;
    std::optional<FoundWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(display, children[i], &name) || name == nullptr) continue;
        bool match = title == name;
        XFree(name);
        XWindowAttributes attributes{};
        if (!match || !XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) {
            continue;
        }
        int x = 0, y = 0;
        Window ignored = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &ignored);
        found = FoundWindow{x, y, attributes.width, attributes.height};
    }
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace ruvo::testing
