#include "platform/x11/pointer_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "core/error.h"
#include "platform/x11/x11_display.h"

namespace ruvo
{
namespace
{

// The core protocol's wheel: button 4 turns it away from the user, button 5 towards.
constexpr unsigned int kWheelDownButton = 5;

class X11PointerInput final : public PointerInput
{
  public:
    explicit X11PointerInput(X11Display display) : display_(std::move(display)) {}

    std::optional<PointerPosition> position() override
    {
        Display* display = display_.get();
        Window root_return = 0, child = 0;
        int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
        unsigned int buttons = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &window_x,
                           &window_y, &buttons))
            return std::nullopt;
        return PointerPosition{root_x, root_y};
    }

    void move_to(PointerPosition target) override
    {
        // Screen -1: the screen the pointer is on, which is the desktop's one screen.
        XTestFakeMotionEvent(display_.get(), -1, target.x, target.y, CurrentTime);
        settle();
    }

    void wheel_down(std::uint32_t notches) override
    {
        for (std::uint32_t notch = 0; notch < notches; ++notch) {
            XTestFakeButtonEvent(display_.get(), kWheelDownButton, True, CurrentTime);
            XTestFakeButtonEvent(display_.get(), kWheelDownButton, False, CurrentTime);
        }
        settle();
    }

  private:
    // Sent and handled before the caller goes on; an error is only the effect not coming.
    void settle() { (void)display_.sync_errors(); }

    X11Display display_;
};

} // namespace

std::unique_ptr<PointerInput> open_x11_pointer_input()
{
    X11Display display = X11Display::open();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor))
        throw EngineError::message("the X server has no XTEST extension to scroll with");
    return std::make_unique<X11PointerInput>(std::move(display));
}

} // namespace ruvo
