#pragma once
// The mouse pointer as another program's hand on it: where it is, moving it, and
// turning the wheel. What the scrolling capture drives the page under its area with;
// tests give their own.

#include <cstdint>
#include <memory>
#include <optional>

namespace ruvo
{

struct PointerPosition {
    std::int32_t x = 0; // desktop coordinates, physical pixels
    std::int32_t y = 0;
    bool operator==(const PointerPosition&) const = default;
};

// Not thread-safe: one thread drives the pointer at a time.
class PointerInput
{
  public:
    virtual ~PointerInput() = default;

    // Where the pointer is now; none when the desktop does not say.
    virtual std::optional<PointerPosition> position() = 0;
    // Moves the pointer, as the user's mouse would (the windows see the movement).
    virtual void move_to(PointerPosition target) = 0;
    // Turns the wheel towards the user by that many notches: the window under the
    // pointer scrolls its content down the page.
    virtual void wheel_down(std::uint32_t notches) = 0;
};

// The X11 pointer of $DISPLAY, driven through the XTEST extension on a connection of
// its own. EngineError::message "screen capture needs an X11 session" without a
// display, and a message naming XTEST when the server lacks it. Failures of moving
// and turning are not reported: the capture sees their effect on the screen.
std::unique_ptr<PointerInput> open_x11_pointer_input();

} // namespace ruvo
