#pragma once
// An owned connection to the X server, for one thread at a time. X errors on it are
// collected instead of ending the process, and read back with sync_errors().

#include <optional>
#include <string>

struct _XDisplay; // Xlib's Display, kept opaque so that its headers stay out of ours

namespace ruvo
{

class X11Display
{
  public:
    // Connects to $DISPLAY. Without one (a Wayland session without X11, a console):
    // EngineError::message "screen capture needs an X11 session".
    static X11Display open();

    ~X11Display();
    X11Display(X11Display&& other) noexcept;
    X11Display& operator=(X11Display&& other) noexcept;
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    _XDisplay* get() const noexcept { return display_; }

    // Waits until the server has handled every request sent so far, then answers the
    // text of the first X error that came back since the last call, if any.
    std::optional<std::string> sync_errors();

  private:
    explicit X11Display(_XDisplay* display) : display_(display) {}
    void close() noexcept;
    _XDisplay* display_ = nullptr;
};

} // namespace ruvo
