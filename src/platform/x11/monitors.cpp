/*
 * Builds the monitor list from the best source the server offers: RandR first, then Xinerama, then
 * one monitor covering the whole screen. The sources fill in only geometry and, where known, name
 * and primary mark. query_monitors() then applies one scale, read from the X resources, to all of
 * them, and number_monitors() sets the indexes, the missing names and the single primary.
 */
#include "platform/x11/monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <charconv>
#include <memory>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_property.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Xlib allocates these results itself, so they go back through XFree() and not through delete.
template <typename T> struct XFreeDeleter {
    void operator()(T* p) const { XFree(p); }
};

std::string atom_name(Display* display, Atom atom)
{
    // None is not a valid atom to ask the server about. The empty name returned here becomes
    // "screen-N" in number_monitors().
    if (atom == None) return {};
    std::unique_ptr<char, XFreeDeleter<char>> name(XGetAtomName(display, atom));
    return name ? std::string(name.get()) : std::string();
}

std::vector<Monitor> randr_monitors(Display* display)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Monitor objects came with RandR 1.5. The version is folded into one number: 1.5 gives 105
    // and passes, 1.4 gives 104 and leaves the work to Xinerama.
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105) {
        return {};
    }
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::vector<Monitor> monitors;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = infos[i];
        if (info.width <= 0 || info.height <= 0) continue;
        // Index 0 and scale 1.0 are placeholders that query_monitors() replaces.
        monitors.push_back(Monitor{0, atom_name(display, info.name), info.x, info.y,
                                   static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height), 1.0,
                                   info.primary != 0});
    }
    if (infos != nullptr) XRRFreeMonitors(infos);
    return monitors;
}

std::vector<Monitor> xinerama_monitors(Display* display)
{
    int event_base = 0, error_base = 0;
    // The extension can be present but switched off, so both checks are needed.
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) return {};
    int count = 0;
    std::unique_ptr<XineramaScreenInfo, XFreeDeleter<XineramaScreenInfo>> screens(
        XineramaQueryScreens(display, &count));
    std::vector<Monitor> monitors;
    for (int i = 0; screens && i < count; ++i) {
        const XineramaScreenInfo& screen = screens.get()[i];
        if (screen.width <= 0 || screen.height <= 0) continue;
        // Xinerama reports neither names nor a primary screen; number_monitors() supplies both.
        monitors.push_back(Monitor{0, "", screen.x_org, screen.y_org, static_cast<std::uint32_t>(screen.width),
                                   static_cast<std::uint32_t>(screen.height), 1.0, false});
    }
    return monitors;
}

Monitor whole_screen(Display* display)
{
    const int screen = DefaultScreen(display);
    return Monitor{0,
                   "",
                   0,
                   0,
                   static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                   static_cast<std::uint32_t>(DisplayHeight(display, screen)),
                   1.0,
                   true};
}

} // namespace

std::vector<Monitor> query_monitors(X11Display& display)
{
    Display* x = display.get();
    std::vector<Monitor> monitors = randr_monitors(x);
    if (monitors.empty()) monitors = xinerama_monitors(x);
    if (monitors.empty()) monitors.push_back(whole_screen(x));
    const auto resources = x11::read_property(x, DefaultRootWindow(x), "RESOURCE_MANAGER");
    const double scale = scale_from_resources(resources ? resources->bytes : std::string());
    for (Monitor& monitor : monitors)
        monitor.scale = scale;
    // Errors of the queries above (a server that lists an extension it then refuses)
    // only leave the fallbacks in place.
    display.sync_errors();
    return number_monitors(std::move(monitors));
}

std::vector<Monitor> number_monitors(std::vector<Monitor> monitors)
{
    bool primary_seen = false;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        Monitor& monitor = monitors[i];
        monitor.index = static_cast<std::uint32_t>(i);
        if (monitor.name.empty()) monitor.name = "screen-" + std::to_string(i);
        // Keeps the first mark and clears later ones: marks of no, yes, yes become no, yes, no. A
        // list without marks gets its first entry as primary after the loop, and an empty list
        // stays empty.
        monitor.primary = monitor.primary && !primary_seen;
        primary_seen = primary_seen || monitor.primary;
    }
    if (!primary_seen && !monitors.empty()) monitors.front().primary = true;
    return monitors;
}

double scale_from_resources(std::string_view resources)
{
    double scale = 1.0;
    while (!resources.empty()) {
        const auto end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        // The rest is cut off before the line is examined, so the `continue` below still moves
        // forward and the loop ends. A last line without a newline is handled too, since substr()
        // accepts npos as a length.
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trim_space(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string_view value = trim_space(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The whole value must be a number: "144" gives 1.5, while "144dpi" stops early and is
        // skipped. A later valid Xft.dpi line replaces an earlier one; an unreadable line leaves
        // the scale as it was.
        if (error == std::errc() && rest == value.data() + value.size() && dpi > 0) scale = dpi / 96.0;
    }
    return scale;
}

} // namespace ruvo
