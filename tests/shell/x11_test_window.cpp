#include "shell/x11_test_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

void set_cardinals(Display* display, Window window, const char* name, Atom type, const long* values, int count)
{
    XChangeProperty(display, window, XInternAtom(display, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

void send_to_window_manager(Display* display, Window window, const char* message, long a, long b = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool listed_as_managed(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                           &left, &data) != Success ||
        data == nullptr) {
        return false;
    }
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    const bool found = format == 32 && std::find(windows, windows + count, window) != windows + count;
    XFree(data);
    return found;
}

} // namespace

TestX11Window::TestX11Window(const TestWindowSpec& spec)
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display for the test window");
    Display* d = display_;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    // 24-bit true colour (the test display's depth) takes the colour as the pixel value.
    attributes.background_pixel = spec.rgb;
    window_ = XCreateWindow(d, RootWindow(d, screen), spec.x, spec.y, static_cast<unsigned>(spec.width),
                            static_cast<unsigned>(spec.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel, &attributes);
    XStoreName(d, window_, spec.title.c_str());
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.title.data()), static_cast<int>(spec.title.size()));
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = spec.x;
    hints.y = spec.y;
    hints.width = spec.width;
    hints.height = spec.height;
    XSetWMNormalHints(d, window_, &hints);
    if (spec.pid != 0) set_cardinals(d, window_, "_NET_WM_PID", XA_CARDINAL, &spec.pid, 1);
    if (spec.top_strut > 0) {
        const long dock = static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False));
        set_cardinals(d, window_, "_NET_WM_WINDOW_TYPE", XA_ATOM, &dock, 1);
        const long strut[12] = {0, 0, spec.top_strut, 0, 0, 0, 0, 0, 0, DisplayWidth(d, screen) - 1, 0, 0};
        set_cardinals(d, window_, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, strut, 12);
        set_cardinals(d, window_, "_NET_WM_STRUT", XA_CARDINAL, strut, 4);
    }
    XMapWindow(d, window_);
    XFlush(d);
}

TestX11Window::~TestX11Window()
{
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    // The X server hands a closed connection's window ids to the next connection, so
    // the next test's first window can have this one's id. A busy window manager that
    // has not yet seen this window go would take that window for this one and keep it
    // in this one's frame: wait until it has let this one go.
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (managed() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display_);
}

void TestX11Window::iconify()
{
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XFlush(display_);
}

bool TestX11Window::managed() const
{
    return listed_as_managed(display_, window_);
}

void TestX11Window::activate()
{
    // Source 2: a pager or task bar, whose requests the window manager always follows.
    send_to_window_manager(display_, window_, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

} // namespace ruvo::testing
