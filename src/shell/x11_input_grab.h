#pragma once
// The desktop's pointer and keyboard held by the program, on a display connection of
// its own: while they are held, no other program sees a press, a release or a key, and
// the pointer shows a crosshair. A part another program holds at the start (a menu
// open, the key of a shortcut still down) is asked for again every tenth of a second.
// The server lets go of both when the connection closes, whatever ends the program.
//
// On the main thread; what comes in is announced through the main loop.

#include <functional>
#include <memory>
#include <vector>

namespace ruvo
{

struct GrabbedInput {
    enum class Kind { Press, Release, Escape };
    Kind kind = Kind::Press;
    // Press and Release: the button as X numbers it (1 left, 2 middle, 3 right) and
    // where the pointer was, in desktop coordinates (physical pixels).
    unsigned button = 0;
    int x = 0;
    int y = 0;
    bool operator==(const GrabbedInput&) const = default;
};

class X11InputGrab
{
  public:
    // Connects to $DISPLAY and holds the pointer and the keyboard. `on_input` runs on
    // the main loop when something came (take_input reads it); it may end the grab.
    // Null without an X display.
    static std::unique_ptr<X11InputGrab> start(std::function<void()> on_input);
    // Lets go of the pointer and the keyboard.
    ~X11InputGrab();
    X11InputGrab(const X11InputGrab&) = delete;
    X11InputGrab& operator=(const X11InputGrab&) = delete;

    // Every press, release and Escape the server sent up to this call, oldest first.
    std::vector<GrabbedInput> take_input();

    struct Impl;

  private:
    explicit X11InputGrab(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ruvo
