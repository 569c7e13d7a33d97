#pragma once
// Keyboard shortcuts that work whichever program has the focus. On X11 each key
// combination is grabbed on the root window (the GrabKey request, once more with
// Num Lock and Caps Lock held, so the lock keys do not hide a press), on a display
// connection of the facility's own.
//
// Nothing here runs a thread or knows the window toolkit: the program's main loop
// watches watch_fd() and calls dispatch_events(), so every handler runs on the main
// loop's thread. Registering, unregistering and asking may come from any thread.

#include <functional>
#include <memory>

#include "platform/x11/accelerator.h"

namespace ruvo
{

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(ShortcutState)>;

class GlobalShortcuts
{
  public:
    // Connects to the display named by `display_name` ($DISPLAY when null). Without an
    // X display (a Wayland session without X11) the facility is unavailable: it
    // registers nothing.
    static std::shared_ptr<GlobalShortcuts> connect(const char* display_name = nullptr);
    // A facility that registers nothing, for programs without a desktop (tests, the harness).
    static std::shared_ptr<GlobalShortcuts> unavailable();

    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    bool available() const;

    // Grabs the combination and stores the handler. False, storing nothing, when the
    // key is not on this keyboard, when the X server refuses a grab (another client
    // holds the combination) or when this facility holds it already.
    bool register_shortcut(KeyCombo combo, ShortcutHandler handler);
    // Releases the combination and forgets its handler. False, changing nothing,
    // when it is not registered here.
    bool unregister_shortcut(KeyCombo combo);
    bool is_registered(KeyCombo combo) const;

    // For the main loop: the connection's descriptor (-1 without a connection);
    // whether events were already read off it (they no longer make it readable); and
    // delivering every event that came, each press and release of a registered
    // combination to its handler, on the calling thread. A key held down calls its
    // handler once, not at the keyboard's repeat rate. dispatch_events answers false
    // once the connection is lost: there will be nothing more to watch.
    int watch_fd() const;
    bool has_buffered_events();
    bool dispatch_events();

  private:
    struct Impl;
    explicit GlobalShortcuts(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ruvo
