/*
 * Implements Screen on one X11 connection that it owns, handing each request to the function that
 * does the work. The monitors either come from the caller, fixed for the object's life, or are
 * queried at each call.
 */
#include <unistd.h>

#include "platform/x11/screen.h"
#include "platform/x11/work_area.h"
#include "platform/x11/x11_display.h"

namespace ruvo
{
namespace
{

class X11Screen final : public Screen
{
  public:
    X11Screen(X11Display display, std::optional<std::vector<Monitor>> monitors)
        : display_(std::move(display)), monitors_(std::move(monitors))
    {
        // Works on the member because the parameter has been moved from by now.
        if (monitors_) monitors_ = number_monitors(std::move(*monitors_));
    }

    std::vector<Monitor> monitors() override { return monitors_ ? *monitors_ : query_monitors(display_); }
    ScreenPixels grab(const ScreenRect& area) override { return grab_area(display_, area); }
    std::array<std::uint8_t, 3> read_pixel(std::int32_t x, std::int32_t y) override
    {
        // Qualified because the member of the same name hides the free function.
        return ruvo::read_pixel(display_, x, y);
    }
    std::vector<DesktopWindow> windows() override { return list_windows(display_, ::getpid()); }
    ScreenRect work_area(const Monitor& monitor) override { return ruvo::work_area(display_, monitor); }

  private:
    X11Display display_;
    // An empty vector still counts as given; only nullopt leads to a query.
    std::optional<std::vector<Monitor>> monitors_;
};

} // namespace

std::unique_ptr<Screen> open_x11_screen(std::optional<std::vector<Monitor>> monitors)
{
    return std::make_unique<X11Screen>(X11Display::open(), std::move(monitors));
}

} // namespace ruvo
