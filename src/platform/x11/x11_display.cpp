/*
 * Owns X connections and keeps their errors for later reading. Opening a connection enters it in a
 * shared map, the process-wide handler stores an error there while Xlib works through the server's
 * answers, sync_errors() takes it out, and closing removes the entry. One mutex guards the map and
 * the previous handler, because connections on different threads share them.
 */
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "core/error.h"

namespace ruvo
{
namespace
{

struct RecordedError {
    unsigned char error_code = 0;
    unsigned char request_code = 0;
    unsigned char minor_code = 0;
};

// Xlib has one error handler per process. Ours records the errors of our own
// connections and hands every other connection's errors (the toolkit's) to the
// handler that was there before, so both keep working.
std::mutex g_errors_mutex;
// A key marks a connection as ours; its value is empty until an error arrives.
std::map<Display*, std::optional<RecordedError>> g_errors;
XErrorHandler g_previous_handler = nullptr;

int record_error(Display* display, XErrorEvent* event)
{
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_errors_mutex);
        const auto found = g_errors.find(display);
        if (found != g_errors.end()) {
            // The first error is kept until it is taken, as later ones are often only its
            // consequences.
            if (!found->second)
                found->second = RecordedError{event->error_code, event->request_code, event->minor_code};
            return 0;
        }
        previous = g_previous_handler;
    }
    // Called after the lock is released, so a foreign handler never runs while the mutex is held.
    return previous != nullptr ? previous(display, event) : 0;
}

void watch_errors(Display* display)
{
    std::lock_guard lock(g_errors_mutex);
    g_errors[display] = std::nullopt;
    const XErrorHandler before = XSetErrorHandler(record_error);
    // From the second connection on, the handler replaced is usually record_error itself. Storing
    // that as the previous one would make it call itself without end.
    if (before != record_error) g_previous_handler = before;
}

std::optional<RecordedError> take_error(Display* display)
{
    std::lock_guard lock(g_errors_mutex);
    const auto found = g_errors.find(display);
    if (found == g_errors.end()) return std::nullopt;
    // The entry stays in the map with its error cleared, so the connection is still watched.
    return std::exchange(found->second, std::nullopt);
}

void forget_errors(Display* display)
{
    std::lock_guard lock(g_errors_mutex);
    g_errors.erase(display);
}

} // namespace

X11Display X11Display::open()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') throw EngineError::message("screen capture needs an X11 session");
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        throw EngineError::message(std::string("screen capture needs an X11 session: cannot open display ") + name);
    }
    watch_errors(display);
    return X11Display(display);
}

X11Display::~X11Display()
{
    close();
}

X11Display::X11Display(X11Display&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}

X11Display& X11Display::operator=(X11Display&& other) noexcept
{
    if (this != &other) {
        close();
        display_ = std::exchange(other.display_, nullptr);
    }
    return *this;
}

void X11Display::close() noexcept
{
    if (display_ == nullptr) return;
    // Closing still syncs with the server, so last errors can arrive during this call. The entry
    // is removed afterwards, or they would go to the previous handler.
    XCloseDisplay(display_);
    forget_errors(display_);
    display_ = nullptr;
}

std::optional<std::string> X11Display::sync_errors()
{
    // False keeps the events that are waiting in the queue.
    XSync(display_, False);
    const auto error = take_error(display_);
    if (!error) return std::nullopt;
    char text[256] = {};
    XGetErrorText(display_, error->error_code, text, sizeof text);
    return std::string(text) + " (X request " + std::to_string(error->request_code) + "." +
           std::to_string(error->minor_code) + ")";
}

} // namespace ruvo
