/*
 * Tests scrolling a page under a selected area and stitching the grabs into one tall picture. A
 * fake desktop stands in for the real one: the fake pointer's wheel moves its page offset, and the
 * fake screen draws the next grab from that offset. Both add to one list of calls, so the tests
 * can check the order of steps as well as the pixels. Whatever ends a scroll once it has begun,
 * the last call must put the pointer back.
 */
#include "engines/capture/scroll_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "engines/capture/synthetic_page.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::page_window;

// With a monitor 400 rows high the offset can reach 1000 - 400 = 600. A wheel call of 3 notches
// moves 120 rows, so five calls get there.
constexpr std::uint32_t kPageRows = 1000;
constexpr std::uint32_t kRowsPerNotch = 40;

// One monitor at (100, 50), 64 × 400, showing a long page at its scroll offset; the
// pointer's wheel scrolls it.
struct ScrollingDesktop {
    std::uint32_t offset = 0;
    std::vector<std::string> calls;
    // Runs after each wheel call, once the offset has moved; left empty, it is skipped.
    std::function<void()> on_wheel;
    // Counts down with each grab, and the grab that finds 0 throws. Starting at -1 it only moves
    // further from 0, so no grab fails.
    int grabs_before_failure = -1;

    Monitor monitor{0, "only", 100, 50, 64, 400, 1.0, true};
};

class PageScreen final : public Screen
{
  public:
    explicit PageScreen(ScrollingDesktop& desktop) : desktop_(desktop) {}
    std::vector<Monitor> monitors() override { return {desktop_.monitor}; }
    ScreenPixels grab(const ScreenRect& area) override
    {
        // Thrown before the call is noted, so a failed grab does not appear in calls.
        if (desktop_.grabs_before_failure == 0) throw EngineError::message("the display went away");
        --desktop_.grabs_before_failure;
        desktop_.calls.push_back("grab " + std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                                 std::to_string(area.width) + "x" + std::to_string(area.height));
        // The area comes in desktop coordinates and the page is drawn by monitor row, so the
        // monitor's own y is taken off: 90 - 50 = 40. The area must not start above the monitor,
        // or the unsigned result would wrap.
        const auto top = static_cast<std::uint32_t>(area.y - desktop_.monitor.y);
        const Picture shown = page_window(area.width, area.height, desktop_.offset + top, kPageRows);
        const auto samples = shown.data<std::uint8_t>();
        return ScreenPixels{area.width, area.height, area.width * 4, {samples.begin(), samples.end()}};
    }
    std::array<std::uint8_t, 3> read_pixel(std::int32_t, std::int32_t) override { return {0, 0, 0}; }
    std::vector<DesktopWindow> windows() override { return {}; }
    ScreenRect work_area(const Monitor& monitor) override { return monitor.rect(); }

  private:
    ScrollingDesktop& desktop_;
};

class WheelPointer final : public PointerInput
{
  public:
    explicit WheelPointer(ScrollingDesktop& desktop) : desktop_(desktop) {}
    // The place the pointer must return to, seen in the tests as "move 7,8".
    std::optional<PointerPosition> position() override { return PointerPosition{7, 8}; }
    void move_to(PointerPosition target) override
    {
        desktop_.calls.push_back("move " + std::to_string(target.x) + "," + std::to_string(target.y));
    }
    void wheel_down(std::uint32_t notches) override
    {
        desktop_.calls.push_back("wheel " + std::to_string(notches));
        // Stops at the page's end, so further wheel calls leave the picture still, which is how
        // the scroll can tell it is done.
        desktop_.offset = std::min(desktop_.offset + notches * kRowsPerNotch, kPageRows - desktop_.monitor.height);
        if (desktop_.on_wheel) desktop_.on_wheel();
    }

  private:
    ScrollingDesktop& desktop_;
};

class ScrollCapture : public ::testing::Test
{
  protected:
    // Runs the scroll with no waiting time between steps and with the fixture's stop token, so a
    // test can cancel it through stop.
    Picture scroll(const PixelArea& area, std::uint32_t monitor = 0)
    {
        return scroll_and_stitch(ScrollDrive{screen, pointer, std::chrono::milliseconds(0), stop.get_token()}, monitor,
                                 area);
    }
    std::size_t count(const std::string& call) const { return std::ranges::count(desktop.calls, call); }

    // Declared before the screen and the pointer, which keep references to it.
    ScrollingDesktop desktop;
    PageScreen screen{desktop};
    WheelPointer pointer{desktop};
    std::stop_source stop;
};

// 120 rows a step until the page's end shows (offset 600), then two still steps.
TEST_F(ScrollCapture, ThePageUnderTheAreaIsScrolledToItsEndAndStitched)
{
    const Picture stitched = scroll(PixelArea{4, 40, 32, 300});
    EXPECT_EQ(stitched.width, 32u);
    // The first 300 rows plus the 600 scrolled.
    EXPECT_EQ(stitched.height, 900u);
    // Monitor rows 40 .. 339 at offsets 0 to 600: page rows 40 .. 939.
    EXPECT_TRUE(std::ranges::equal(stitched.data<std::uint8_t>(), page_window(32, 900, 40).data<std::uint8_t>()));

    // Monitor corner plus area corner: 100 + 4 and 50 + 40.
    EXPECT_EQ(desktop.calls.front(), "grab 104,90 32x300");
    // Five steps reach offset 600 and two more change nothing.
    EXPECT_EQ(count("wheel 3"), 7u);
    // At the area's centre before every step; given back at the end.
    EXPECT_EQ(count("move 120,240"), 7u);
    EXPECT_EQ(desktop.calls.back(), "move 7,8");
}

TEST_F(ScrollCapture, AnAreaThirtyRowsTallSendsOneStepAndKeepsTheFirstGrab)
{
    // One step moves the page 120 rows, so the second grab would show page rows 130 to 159, which
    // share nothing with the first grab's rows 10 to 39 and cannot be joined to them.
    const Picture stitched = scroll(PixelArea{0, 10, 64, 30});
    EXPECT_EQ(stitched.height, 30u);
    EXPECT_TRUE(std::ranges::equal(stitched.data<std::uint8_t>(), page_window(64, 30, 10).data<std::uint8_t>()));
    EXPECT_EQ(count("wheel 3"), 1u);
    EXPECT_EQ(desktop.calls.back(), "move 7,8");
}

TEST_F(ScrollCapture, AGoneScreenOrAFailedGrabEndsWithoutAPicture)
{
    // Monitor 1 does not exist, and this is found before anything is grabbed or the pointer is
    // moved.
    EXPECT_EQ(error_text([&] { scroll(PixelArea{0, 0, 64, 300}, 1); }), "that screen is gone");
    EXPECT_EQ(desktop.calls, std::vector<std::string>{});

    // One grab comes before the first wheel call and one after each, so the fourth grab, which
    // fails, follows the third wheel call.
    desktop.grabs_before_failure = 3;
    EXPECT_EQ(error_text([&] { scroll(PixelArea{0, 0, 64, 300}); }), "screen capture failed: the display went away");
    EXPECT_EQ(count("wheel 3"), 3u);
    EXPECT_EQ(desktop.calls.back(), "move 7,8");
}

TEST_F(ScrollCapture, AStopEndsTheScrollAtOnceAndGivesThePointerBack)
{
    int wheels = 0;
    desktop.on_wheel = [&] {
        // The stop arrives during the second wheel call. The grab that would follow it is not
        // made, leaving the first grab and the one after step one.
        if (++wheels == 2) stop.request_stop();
    };
    try {
        scroll(PixelArea{0, 0, 64, 300});
        ADD_FAILURE() << "the scroll was not stopped";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    EXPECT_EQ(count("wheel 3"), 2u);
    EXPECT_EQ(count("grab 100,50 64x300"), 2u);
    EXPECT_EQ(desktop.calls.back(), "move 7,8");
}

// A selection on a monitor picture that is bigger than the monitor is now.
TEST_F(ScrollCapture, TheGrabIsClippedToTheMonitor)
{
    // Only 64 - 60 = 4 columns and 400 - 390 = 10 rows lie on the monitor. The grab starts at 100
    // + 60 = 160 and 50 + 390 = 440 on the desktop.
    const Picture area = grab_area(screen, desktop.monitor, PixelArea{60, 390, 100, 100});
    EXPECT_EQ(area.width, 4u);
    EXPECT_EQ(area.height, 10u);
    EXPECT_EQ(desktop.calls.back(), "grab 160,440 4x10");
}

} // namespace
} // namespace ruvo
