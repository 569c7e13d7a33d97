/*
 * Makes a window that tallies button presses, and drives or holds the pointer to test against it.
 * The window and the pointer holder keep one connection open for life, while the free functions
 * open one, act, synchronise and close it. A faked press thus passes through the X server to the
 * window's own connection, where it stays queued until presses() counts it.
 */
#include "shell/x11_click_target.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

// A connection for one short errand.
struct Connection {
    // A throw from the constructor body skips the destructor, so XCloseDisplay never gets a null
    // display.
    Connection() : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr) throw std::runtime_error("no X display");
    }
    ~Connection() { XCloseDisplay(display); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* display;
};

} // namespace

ClickTarget::ClickTarget(int x, int y, int width, int height, std::uint32_t rgb)
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display for the click target");
    Display* d = display_;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(d, window_);
    XSync(d, False);
    // The event mask selects only button events, so no MapNotify arrives and the map state is
    // polled instead, for kEventLimit at most.
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    XWindowAttributes state{};
    while (XGetWindowAttributes(d, window_, &state) && state.map_state != IsViewable &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ClickTarget::~ClickTarget()
{
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

int ClickTarget::presses()
{
    // The round trip brings in events the server has already sent, and False keeps them queued.
    // Releases are taken off the queue uncounted: press, release, press adds 2.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == ButtonPress) ++presses_;
    }
    return presses_;
}

void ClickTarget::raise()
{
    XRaiseWindow(display_, window_);
    XSync(display_, False);
}

PointerHolder::PointerHolder() : display_(XOpenDisplay(nullptr))
{
    if (display_ == nullptr) throw std::runtime_error("no X display for the pointer holder");
    holds_ = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                          None, None, CurrentTime) == GrabSuccess;
    XSync(display_, False);
}

PointerHolder::~PointerHolder()
{
    // Closing the connection also ends its pointer grab.
    XCloseDisplay(display_);
}

void fake_button(int x, int y, bool press, unsigned button)
{
    const Connection connection;
    Display* d = connection.display;
    // The motion goes first because the button event carries no position of its own.
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime);
    XSync(d, False);
}

// The button stays down between the two calls, although each uses its own connection, so the
// second call's motion happens with it held.
void fake_drag(int from_x, int from_y, int to_x, int to_y, unsigned button)
{
    fake_button(from_x, from_y, true, button);
    fake_button(to_x, to_y, false, button);
}

void fake_escape()
{
    const Connection connection;
    Display* d = connection.display;
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XSync(d, False);
}

bool pointer_free()
{
    const Connection connection;
    Display* d = connection.display;
    // Takes the pointer for a moment to learn whether it can be taken; a failed grab leaves
    // nothing to release.
    const bool free = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                   None, CurrentTime) == GrabSuccess;
    if (free) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return free;
}

} // namespace ruvo::testing
