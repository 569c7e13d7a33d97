#include "engines/capture/scroll_capture.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/error.h"
#include "engines/capture/capture_step.h"
#include "engines/capture/scroll_stitch.h"

namespace ruvo
{
namespace
{

// Puts the pointer back where the user left it, however the capture ends.
class PointerGivenBack
{
  public:
    explicit PointerGivenBack(PointerInput& pointer) : pointer_(pointer), home_(pointer.position()) {}
    ~PointerGivenBack()
    {
        if (home_) pointer_.move_to(*home_);
    }
    PointerGivenBack(const PointerGivenBack&) = delete;
    PointerGivenBack& operator=(const PointerGivenBack&) = delete;

  private:
    PointerInput& pointer_;
    std::optional<PointerPosition> home_;
};

// Sleeps, waking at once on a stop request. True when stopped.
bool stopped_while_waiting(const std::stop_token& stop, std::chrono::milliseconds wait)
{
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, stop, wait, [] { return false; }) || stop.stop_requested();
}

} // namespace

Picture grab_area(Screen& screen, const Monitor& monitor, const PixelArea& area)
{
    // Clipped to the monitor again: the area was chosen on a picture of it that may
    // be older than the monitor's present size.
    const std::uint32_t left = std::min(area.left, monitor.width);
    const std::uint32_t top = std::min(area.top, monitor.height);
    const std::uint32_t width = std::min(area.width, monitor.width - left);
    const std::uint32_t height = std::min(area.height, monitor.height - top);
    const ScreenPixels pixels = capture_step([&] {
        return screen.grab(ScreenRect{static_cast<std::int32_t>(monitor.x + std::int64_t{left}),
                                      static_cast<std::int32_t>(monitor.y + std::int64_t{top}), width, height});
    });
    Picture picture = Picture::blank(pixels.width, pixels.height, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        const auto source = std::span(pixels.rgba).subspan(std::size_t{y} * pixels.stride, picture.row_samples());
        std::ranges::copy(source, picture.row<std::uint8_t>(y).begin());
    }
    return picture;
}

Picture scroll_and_stitch(ScrollDrive drive, std::uint32_t monitor_index, const PixelArea& area)
{
    const auto monitors = capture_step([&] { return drive.screen.monitors(); });
    if (monitor_index >= monitors.size()) throw EngineError::message("that screen is gone");
    const Monitor& monitor = monitors[monitor_index];
    const PointerPosition centre{static_cast<std::int32_t>(monitor.x + std::int64_t{area.left} + area.width / 2),
                                 static_cast<std::int32_t>(monitor.y + std::int64_t{area.top} + area.height / 2)};

    ScrollStitcher stitcher(grab_area(drive.screen, monitor, area));
    const PointerGivenBack given_back(drive.pointer);
    for (;;) {
        if (drive.stop.stop_requested()) throw EngineError::cancelled();
        // Every step: the user may have moved the mouse, and the wheel goes to the
        // window under the pointer.
        drive.pointer.move_to(centre);
        drive.pointer.wheel_down(kScrollNotches);
        if (stopped_while_waiting(drive.stop, drive.settle)) throw EngineError::cancelled();
        if (!stitcher.add(grab_area(drive.screen, monitor, area))) break;
    }
    return stitcher.stitched();
}

} // namespace ruvo
