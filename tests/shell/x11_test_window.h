#pragma once
// Plain X11 windows that a test makes and changes as another program would, each on a
// connection of its own. The X11 headers stay in the .cpp (their None, Bool and
// Status clash with test code).

#include <cstdint>
#include <string>

struct _XDisplay;

namespace ruvo::testing
{

struct TestWindowSpec {
    std::string title;
    int x = 0, y = 0, width = 200, height = 200;
    std::uint32_t rgb = 0xff0000; // the background, 0xRRGGBB
    // A dock that keeps this many pixels at the top of the screen free of windows.
    int top_strut = 0;
    // A _NET_WM_PID to set; 0 sets none.
    long pid = 0;
};

class TestX11Window
{
  public:
    // Maps the window at the asked place (the window manager keeps it there).
    explicit TestX11Window(const TestWindowSpec& spec);
    ~TestX11Window();
    TestX11Window(const TestX11Window&) = delete;
    TestX11Window& operator=(const TestX11Window&) = delete;

    // Asks the window manager to minimise it, as its minimise button does.
    void iconify();
    // Asks the window manager to raise and focus it, as a task bar does.
    void activate();
    // Whether the window manager lists it among the windows it manages.
    bool managed() const;

  private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace ruvo::testing
