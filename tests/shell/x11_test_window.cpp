#include "shell/x11_test_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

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
    XCloseDisplay(display_);
}

void TestX11Window::iconify()
{
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XFlush(display_);
}

void TestX11Window::activate()
{
    // Source 2: a pager or task bar, whose requests the window manager always follows.
    send_to_window_manager(display_, window_, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

} // namespace ruvo::testing
