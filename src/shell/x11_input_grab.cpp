/*
 * Grabs pointer and keyboard on a private X connection and feeds its events to the owner through
 * the GLib main loop. start tries both grabs and leaves a timer running for whichever is refused,
 * while a descriptor watch calls the owner's handler when data arrives. The handler is expected to
 * call take_input, which empties the queue.
 */
#include "shell/x11_input_grab.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <utility>

#include "core/error.h"
#include "platform/x11/x11_display.h"

namespace ruvo
{
namespace
{

constexpr guint kRetryMilliseconds = 100;

} // namespace

struct X11InputGrab::Impl {
    explicit Impl(X11Display opened, std::function<void()> input)
        : display(std::move(opened)), on_input(std::move(input))
    {
    }

    ~Impl()
    {
        // Both sources hold a plain pointer to this object, so they go before anything they use.
        if (retry != 0) g_source_remove(retry);
        if (watch != 0) g_source_remove(watch);
        Display* d = display.get();
        if (pointer) XUngrabPointer(d, CurrentTime);
        if (keyboard) XUngrabKeyboard(d, CurrentTime);
        if (cursor != 0) XFreeCursor(d, cursor);
        XFlush(d);
    }

    // Asks for what is not held yet; true once both are.
    bool try_grabs()
    {
        // Each grab is tracked separately, so a retry asks only for the missing one and leaves the
        // other held.
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        if (!pointer) {
            pointer = XGrabPointer(d, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                                   None, cursor, CurrentTime) == GrabSuccess;
        }
        if (!keyboard)
            keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        return pointer && keyboard;
    }

    static gboolean retry_grabs(gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        if (!self->try_grabs()) return G_SOURCE_CONTINUE;
        // GLib removes the timer on return; clearing the id keeps the destructor from removing it
        // a second time.
        self->retry = 0;
        return G_SOURCE_REMOVE;
    }

    static gboolean readable(gint, GIOCondition, gpointer data)
    {
        // May end the grab, and with it this watch and the handler: nothing of them is
        // touched after.
        const std::function<void()> on_input = static_cast<Impl*>(data)->on_input;
        on_input();
        return G_SOURCE_CONTINUE;
    }

    X11Display display;
    std::function<void()> on_input;
    Cursor cursor = 0;
    bool pointer = false;
    bool keyboard = false;
    guint watch = 0;
    guint retry = 0;
};

X11InputGrab::X11InputGrab(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11InputGrab::~X11InputGrab() = default;

std::unique_ptr<X11InputGrab> X11InputGrab::start(std::function<void()> on_input)
{
    std::unique_ptr<Impl> impl;
    try {
        impl = std::make_unique<Impl>(X11Display::open(), std::move(on_input));
    } catch (const EngineError&) {
        return nullptr;
    }
    Display* d = impl->display.get();
    // Made before the first attempt, since the pointer grab is what puts the crosshair on screen.
    impl->cursor = XCreateFontCursor(d, XC_crosshair);
    // The plain pointer stays valid when impl is moved below: only ownership changes hands, not
    // the object's address.
    if (!impl->try_grabs()) impl->retry = g_timeout_add(kRetryMilliseconds, Impl::retry_grabs, impl.get());
    impl->watch = g_unix_fd_add(ConnectionNumber(d), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                Impl::readable, impl.get());
    return std::unique_ptr<X11InputGrab>(new X11InputGrab(std::move(impl)));
}

std::vector<GrabbedInput> X11InputGrab::take_input()
{
    Display* d = impl_->display.get();
    // The round trip brings in every event the server sent before it.
    XSync(d, False);
    std::vector<GrabbedInput> input;
    // Drained completely, because events already in Xlib's queue no longer make the descriptor
    // readable. Events that match neither branch are dropped, such as keys other than Escape.
    // Index 0 looks up the unshifted symbol, so Shift+Escape counts as Escape too.
    while (XPending(d) > 0) {
        XEvent event{};
        XNextEvent(d, &event);
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            const XButtonEvent& button = event.xbutton;
            input.push_back({event.type == ButtonPress ? GrabbedInput::Kind::Press : GrabbedInput::Kind::Release,
                             button.button, button.x_root, button.y_root});
        } else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
            input.push_back({GrabbedInput::Kind::Escape});
        }
    }
    return input;
}

} // namespace ruvo
