#pragma once
// Another program's window that counts the presses it gets, and a hand on the pointer
// and keyboard (XTEST) that makes them as the user's mouse would, each on a connection
// of its own. The X11 headers stay in the .cpp (their None, Bool and Status clash with
// test code).

#include <cstdint>

struct _XDisplay;

namespace ruvo::testing
{

class ClickTarget
{
  public:
    // A plain window of that colour (0xRRGGBB) at that place, above the managed
    // windows (the window manager does not move it); mapped when this returns.
    ClickTarget(int x, int y, int width, int height, std::uint32_t rgb);
    ~ClickTarget();
    ClickTarget(const ClickTarget&) = delete;
    ClickTarget& operator=(const ClickTarget&) = delete;

    // The presses that reached the window so far.
    int presses();
    // Brings it above the windows mapped since.
    void raise();

  private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    int presses_ = 0;
};

// Another program holding the pointer while this lives, as one with a menu open does.
class PointerHolder
{
  public:
    PointerHolder();
    ~PointerHolder();
    PointerHolder(const PointerHolder&) = delete;
    PointerHolder& operator=(const PointerHolder&) = delete;

    bool holds() const { return holds_; }

  private:
    _XDisplay* display_ = nullptr;
    bool holds_ = false;
};

// Moves the pointer there and presses or lets go of the button (1 left, 3 right);
// answers once the X server has handled it.
void fake_button(int x, int y, bool press, unsigned button = 1);
// A press at `from` let go at `to`.
void fake_drag(int from_x, int from_y, int to_x, int to_y, unsigned button = 1);
// Presses and lets go of Escape.
void fake_escape();
// Whether another program could take the pointer now (no one holds it).
bool pointer_free();

} // namespace ruvo::testing
