#pragma once
// A plain X11 window showing a long page that its mouse wheel scrolls, as a browser or
// an editor would: another program on the test display, with its own connection and
// a thread that answers its events. The X11 headers stay in the .cpp.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace ruvo::testing
{

struct ScrollingPageSpec {
    std::string title;
    int x = 0, y = 0, width = 200, height = 300;
    int page_height = 1000;  // rows of the page; at most 1024
    int rows_per_notch = 40; // what one wheel notch scrolls
};

struct ScreenPoint {
    int x = 0, y = 0;
};

class X11ScrollingPage
{
  public:
    explicit X11ScrollingPage(ScrollingPageSpec spec);
    ~X11ScrollingPage();
    X11ScrollingPage(const X11ScrollingPage&) = delete;
    X11ScrollingPage& operator=(const X11ScrollingPage&) = delete;

    // The page's colour (red, green, blue) at column x of page row `row`: the row's
    // number in the top bits of red and green, the column in blue.
    static std::array<std::uint8_t, 3> colour(int x, int row);

    // Whether the page has been drawn on the screen since it was mapped.
    bool drawn() const { return drawn_; }
    int offset() const { return offset_; }
    int wheel_notches() const { return notches_; }
    void scroll_to_top();
    // Presses and releases Escape (through XTEST, as a keyboard would) right after the
    // wheel has turned that many notches.
    void press_escape_after(int notches) { escape_after_ = notches; }

    // The page's top-left corner on the desktop.
    ScreenPoint origin();
    ScreenPoint pointer();
    void warp_pointer(ScreenPoint to);

  private:
    void serve();
    void draw();

    ScrollingPageSpec spec_;
    struct Connection;
    std::unique_ptr<Connection> events_;  // the page's own: its thread alone uses it
    std::unique_ptr<Connection> queries_; // the test thread's questions
    std::atomic<bool> drawn_{false};
    std::atomic<int> offset_{0};
    std::atomic<int> notches_{0};
    std::atomic<int> escape_after_{-1};
    std::atomic<bool> stop_{false};
    unsigned long window_ = 0; // made, drawn and destroyed by the page's thread
    std::thread thread_;
};

} // namespace ruvo::testing
