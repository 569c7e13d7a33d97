/*
 * Shows a scrollable page in a window run by a thread of its own, which moves the offset on wheel
 * events and redraws the visible rows. Two connections keep the threads apart: the page's thread
 * handles events and drawing on one, callers ask about the pointer and the window's place on the
 * other. The remaining traffic goes through atomics, which serve() looks at again on each round of
 * its loop.
 */
#include "shell/x11_scrolling_page.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ruvo::testing
{

struct X11ScrollingPage::Connection {
    Display* display = nullptr;
    explicit Connection(Display* opened) : display(opened)
    {
        if (display == nullptr) throw std::runtime_error("no X display for the scrolling page");
    }
    ~Connection() { XCloseDisplay(display); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

namespace
{

unsigned long pixel_value(const Visual* visual, const std::array<std::uint8_t, 3>& rgb)
{
    // True colour with one byte per channel (the test display's depth 24).
    const auto place = [](unsigned long mask, std::uint8_t value) {
        // The mask's trailing zero bits give the shift: with mask 0xff0000 it is 16, so 0x48
        // becomes 0x480000. The mask must not be zero, as the count is then undefined.
        const int shift = __builtin_ctzl(mask);
        return (static_cast<unsigned long>(value) << shift) & mask;
    };
    return place(visual->red_mask, rgb[0]) | place(visual->green_mask, rgb[1]) | place(visual->blue_mask, rgb[2]);
}

} // namespace

std::array<std::uint8_t, 3> X11ScrollingPage::colour(int x, int row)
{
    // Row 300 gives red (300 & 31) << 3 = 96 and green (300 >> 5) << 3 = 72. Ten bits of the row
    // are kept, so colours repeat after 1024 rows, and after 256 columns.
    return {static_cast<std::uint8_t>((row & 31) << 3), static_cast<std::uint8_t>(((row >> 5) & 31) << 3),
            static_cast<std::uint8_t>(x & 0xff)};
}

X11ScrollingPage::X11ScrollingPage(ScrollingPageSpec spec)
    : spec_(std::move(spec)), events_(std::make_unique<Connection>(XOpenDisplay(nullptr))),
      queries_(std::make_unique<Connection>(XOpenDisplay(nullptr)))
{
    // Started last, once the spec and both connections exist for serve() to use.
    thread_ = std::thread([this] { serve(); });
}

X11ScrollingPage::~X11ScrollingPage()
{
    // The flag must be set before the join, or serve() would never leave its loop. The connections
    // are members and close only after this body, so the thread can still destroy its window.
    stop_ = true;
    thread_.join();
}

void X11ScrollingPage::scroll_to_top()
{
    offset_ = 0;
    // Forces a repaint even when the offset was already 0.
    drawn_ = false;
}

ScreenPoint X11ScrollingPage::pointer()
{
    Display* d = queries_->display;
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

void X11ScrollingPage::warp_pointer(ScreenPoint to)
{
    Display* d = queries_->display;
    // With no source window the move is unconditional, and the root as destination makes the
    // coordinates absolute.
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, to.x, to.y);
    XSync(d, False);
}

ScreenPoint X11ScrollingPage::origin()
{
    // Found by title from the test thread's connection: the window belongs to the page's.
    Display* d = queries_->display;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Stays at -1, -1 when no window has the title.
    ScreenPoint found{-1, -1};
    // The window may sit in a window manager's frame: search the whole tree.
    std::vector<Window> pending{DefaultRootWindow(d)};
    while (!pending.empty() && found.x < 0) {
        const Window at = pending.back();
        pending.pop_back();
        char* name = nullptr;
        if (XFetchName(d, at, &name) && name != nullptr) {
            const bool match = spec_.title == name;
            XFree(name);
            if (match) {
                Window ignored = 0;
                // Translates the window's own corner to root coordinates, so a frame around it is
                // not counted in.
                XTranslateCoordinates(d, at, DefaultRootWindow(d), 0, 0, &found.x, &found.y, &ignored);
                break;
            }
        }
        if (XQueryTree(d, at, &root, &parent, &children, &count)) {
            pending.insert(pending.end(), children, children + count);
            if (children != nullptr) XFree(children);
        }
    }
    return found;
}

void X11ScrollingPage::draw()
{
    Display* d = events_->display;
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(spec_.width), static_cast<unsigned>(spec_.height), 32, 0);
    // XDestroyImage frees this buffer along with the image, so it must come from the malloc
    // family.
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * spec_.height, 1));
    // Read once, so that all rows of one picture share the same offset even if scroll_to_top()
    // runs meanwhile.
    const int offset = offset_;
    for (int y = 0; y < spec_.height; ++y)
        for (int x = 0; x < spec_.width; ++x)
            XPutPixel(image, x, y, pixel_value(visual, colour(x, offset + y)));
    XPutImage(d, window_, DefaultGC(d, screen), image, 0, 0, 0, 0, static_cast<unsigned>(spec_.width),
              static_cast<unsigned>(spec_.height));
    XDestroyImage(image);
    XSync(d, False);
    drawn_ = true;
}

void X11ScrollingPage::serve()
{
    Display* d = events_->display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask;
    window_ = XCreateWindow(d, RootWindow(d, screen), spec_.x, spec_.y, static_cast<unsigned>(spec_.width),
                            static_cast<unsigned>(spec_.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWEventMask, &attributes);
    XStoreName(d, window_, spec_.title.c_str());
    XSizeHints hints{};
    // Marks the place and size as the user's choice, which window managers generally respect over
    // their own placement.
    hints.flags = USPosition | USSize;
    hints.x = spec_.x;
    hints.y = spec_.y;
    hints.width = spec_.width;
    hints.height = spec_.height;
    XSetWMNormalHints(d, window_, &hints);
    XMapRaised(d, window_);
    XFlush(d);
    // With 1000 rows in a 300-high window this is 700, so a notch of 40 from 680 stops at 700. The
    // page must be at least as high as the window, since clamp needs its upper bound not below 0.
    const int max_offset = spec_.page_height - spec_.height;
    int drawn_offset = -1;
    bool exposed = false;
    int unmapped_rounds = 0;
    while (!stop_) {
        while (XPending(d) > 0) {
            XEvent event{};
            XNextEvent(d, &event);
            // A count of 0 marks the last of a run of exposures; one full redraw then serves them
            // all.
            if (event.type == Expose && event.xexpose.count == 0) {
                exposed = true;
                drawn_offset = -1;
            }
            // X reports the wheel as buttons: 4 is up, 5 is down.
            if (event.type == ButtonPress && (event.xbutton.button == 4 || event.xbutton.button == 5)) {
                const int step = event.xbutton.button == 5 ? spec_.rows_per_notch : -spec_.rows_per_notch;
                offset_ = std::clamp(offset_ + step, 0, max_offset);
                // The count rises from 0, so the default of -1 is not met. It goes up after the
                // offset, so a caller who sees the new count finds the offset already moved.
                if (++notches_ == escape_after_) {
                    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
                    XTestFakeKeyEvent(d, escape, True, CurrentTime);
                    XTestFakeKeyEvent(d, escape, False, CurrentTime);
                    XFlush(d);
                }
            }
        }
        // A window manager that goes or comes while the page is mapped may swallow its
        // map request or first exposure: asked again until the window is viewable.
        if (!exposed) {
            XWindowAttributes state{};
            exposed = XGetWindowAttributes(d, window_, &state) && state.map_state == IsViewable;
            // At up to 20 ms a round, 25 rounds repeat the request about every half second.
            if (!exposed && ++unmapped_rounds % 25 == 0) {
                XMapRaised(d, window_);
                XFlush(d);
            }
        }
        if (exposed && (drawn_offset != offset_ || !drawn_)) {
            // Noted before drawing: if offset_ changes during draw(), the two differ on the next
            // round and the page is painted again.
            drawn_offset = offset_;
            draw();
        }
        pollfd watch{ConnectionNumber(d), POLLIN, 0};
        // The timeout matters because stop_ and scroll_to_top() only change atomics and do not
        // wake the poll; they are noticed within about 20 ms.
        poll(&watch, 1, 20);
    }
    XDestroyWindow(d, window_);
    XSync(d, False);
}

} // namespace ruvo::testing
