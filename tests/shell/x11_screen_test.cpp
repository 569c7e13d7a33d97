// The X11 screen layer on a virtual display with a window manager: monitors, grabs,
// the window list and the work area, checked against windows the test makes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "core/error.h"
#include "platform/x11/screen.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_property.h"
#include "shell/shell_support.h"
#include "shell/window_manager.h"
#include "shell/x11_test_window.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// The size xvfb-wrapper.sh gives the virtual screen.
constexpr ScreenRect kScreen{0, 0, 1600, 1000};

// Two monitors side by side over the one virtual screen; the right one is primary.
std::vector<Monitor> two_monitors()
{
    return {Monitor{7, "left", 0, 0, 800, 1000, 1.0, false}, Monitor{7, "right", 800, 0, 800, 1000, 1.5, true}};
}

std::optional<DesktopWindow> listed(Screen& screen, const std::string& title)
{
    const auto windows = screen.windows();
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.title == title; });
    if (found == windows.end()) return std::nullopt;
    return *found;
}

// The titles of `wanted` in the order the list gives them.
std::vector<std::string> listed_order(Screen& screen, const std::vector<std::string>& wanted)
{
    std::vector<std::string> order;
    for (const auto& window : screen.windows()) {
        if (std::find(wanted.begin(), wanted.end(), window.title) != wanted.end()) order.push_back(window.title);
    }
    return order;
}

Rgb pixel_at(const ScreenPixels& pixels, std::uint32_t x, std::uint32_t y)
{
    const std::size_t at = std::size_t{y} * pixels.stride + std::size_t{x} * 4;
    return {pixels.rgba.at(at), pixels.rgba.at(at + 1), pixels.rgba.at(at + 2)};
}

class X11Screen : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { window_manager_ = std::make_unique<TestWindowManager>(); }
    static void TearDownTestSuite() { window_manager_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(window_manager_->running());
        screen_ = open_x11_screen();
    }

    // Turns the loop until the window of that title is listed (or is not, with `shown` false).
    bool wait_listed(const std::string& title, bool shown = true)
    {
        return spin_until([&] { return listed(*screen_, title).has_value() == shown; });
    }

    static std::unique_ptr<TestWindowManager> window_manager_;
    std::unique_ptr<Screen> screen_;
};

std::unique_ptr<TestWindowManager> X11Screen::window_manager_;

TEST_F(X11Screen, TheVirtualScreenIsOneMonitorAndALayoutStandsInForIt)
{
    const auto monitors = screen_->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect(), kScreen);
    EXPECT_EQ(monitors[0].index, 0u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_FALSE(monitors[0].name.empty());
    EXPECT_EQ(monitors[0].scale, 1.0);

    auto laid_out = open_x11_screen(two_monitors());
    const auto layout = laid_out->monitors();
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(layout[0], (Monitor{0, "left", 0, 0, 800, 1000, 1.0, false}));
    EXPECT_EQ(layout[1], (Monitor{1, "right", 800, 0, 800, 1000, 1.5, true}));
    const ScreenPixels right = laid_out->grab_monitor(layout[1]);
    EXPECT_EQ(right.width, 800u);
    EXPECT_EQ(right.height, 1000u);
    EXPECT_EQ(right.stride, 3200u);
    EXPECT_EQ(right.rgba.size(), 3200u * 1000u);
}

TEST_F(X11Screen, AWindowIsListedWithItsTitleAndFrameAndIsItsColourInTheGrab)
{
    TestX11Window red({.title = "Ruvo red \u00e9t\u00e9", .x = 900, .y = 300, .width = 300, .height = 200});
    ASSERT_TRUE(wait_listed("Ruvo red \u00e9t\u00e9"));
    const DesktopWindow window = *listed(*screen_, "Ruvo red \u00e9t\u00e9");
    // The frame is where the window asked to be, and holds the window manager's
    // borders and title bar besides the client's 300 x 200 pixels.
    EXPECT_EQ(window.x, 900);
    EXPECT_EQ(window.y, 300);
    EXPECT_GT(window.width, 300u);
    EXPECT_LT(window.width, 320u);
    EXPECT_GT(window.height, 210u);
    EXPECT_LT(window.height, 250u);

    const std::int32_t cx = window.x + static_cast<std::int32_t>(window.width / 2);
    const std::int32_t cy = window.y + static_cast<std::int32_t>(window.height / 2);
    const ScreenPixels whole = screen_->grab_monitor(screen_->monitors().at(0));
    ASSERT_EQ(whole.width, kScreen.width);
    ASSERT_EQ(whole.height, kScreen.height);
    EXPECT_EQ(pixel_at(whole, cx, cy), kRed);
    EXPECT_EQ(screen_->read_pixel(cx, cy), kRed);
    // The same spot in a region grab and in the grab of a laid-out monitor.
    EXPECT_EQ(pixel_at(screen_->grab(ScreenRect{cx - 5, cy - 5, 10, 10}), 5, 5), kRed);
    auto laid_out = open_x11_screen(two_monitors());
    EXPECT_EQ(pixel_at(laid_out->grab_monitor(laid_out->monitors().at(1)), cx - 800, cy), kRed);
}

TEST_F(X11Screen, MinimisedOwnAndBlankTitledWindowsAreNotListed)
{
    TestX11Window shown({.title = "Ruvo shown", .x = 50, .y = 50});
    TestX11Window minimised({.title = "Ruvo minimised", .x = 300, .y = 50, .rgb = 0x00ff00});
    TestX11Window own({.title = "Ruvo own", .x = 550, .y = 50, .rgb = 0x0000ff, .pid = ::getpid()});
    TestX11Window blank({.title = " \t ", .x = 800, .y = 50});
    ASSERT_TRUE(wait_listed("Ruvo shown"));
    ASSERT_TRUE(wait_listed("Ruvo minimised"));

    minimised.iconify();
    ASSERT_TRUE(wait_listed("Ruvo minimised", false));
    EXPECT_TRUE(listed(*screen_, "Ruvo shown"));
    EXPECT_FALSE(listed(*screen_, "Ruvo own"));
    EXPECT_FALSE(listed(*screen_, " \t "));
}

TEST_F(X11Screen, TheListIsFrontMostFirst)
{
    TestX11Window green({.title = "Ruvo green", .x = 100, .y = 400, .width = 300, .height = 300, .rgb = 0x00ff00});
    TestX11Window blue({.title = "Ruvo blue", .x = 250, .y = 450, .width = 300, .height = 300, .rgb = 0x0000ff});
    const std::vector<std::string> both{"Ruvo green", "Ruvo blue"};
    ASSERT_TRUE(spin_until([&] { return listed_order(*screen_, both).size() == 2; }));

    // The overlap shows the front window, and the list names it first.
    green.activate();
    ASSERT_TRUE(spin_until([&] { return listed_order(*screen_, both) == both; }));
    spin_until([&] { return screen_->read_pixel(300, 600) == kGreen; }, testing::kEventLimit);
    EXPECT_EQ(screen_->read_pixel(300, 600), kGreen);

    blue.activate();
    ASSERT_TRUE(spin_until([&] {
        return listed_order(*screen_, both) == std::vector<std::string>{"Ruvo blue", "Ruvo green"};
    }));
    spin_until([&] { return screen_->read_pixel(300, 600) == kBlue; }, testing::kEventLimit);
    EXPECT_EQ(screen_->read_pixel(300, 600), kBlue);
}

TEST_F(X11Screen, TheWorkAreaLeavesOutADocksStrut)
{
    const Monitor monitor = screen_->monitors().at(0);
    EXPECT_EQ(screen_->work_area(monitor), kScreen);
    auto laid_out = open_x11_screen(two_monitors());
    const auto layout = laid_out->monitors();
    {
        TestX11Window dock({.title = "Ruvo dock", .x = 0, .y = 0, .width = 1600, .height = 40, .top_strut = 40});
        ASSERT_TRUE(spin_until([&] { return screen_->work_area(monitor) == ScreenRect{0, 40, 1600, 960}; }));
        EXPECT_EQ(laid_out->work_area(layout.at(1)), (ScreenRect{800, 40, 800, 960}));
        EXPECT_FALSE(listed(*screen_, "Ruvo dock"));
    }
    ASSERT_TRUE(spin_until([&] { return screen_->work_area(monitor) == kScreen; }));
}

TEST_F(X11Screen, AnAreaOffTheScreenIsAClearError)
{
    for (const ScreenRect area : {ScreenRect{1590, 0, 20, 10}, ScreenRect{-1, 0, 10, 10}, ScreenRect{0, 0, 0, 10}}) {
        try {
            screen_->grab(area);
            ADD_FAILURE() << "grabbed " << area.x << "," << area.y;
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find("is not on the screen (0,0 1600x1000)"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(X11Screen, XErrorsOnTheLayersConnectionAreCollectedNotFatal)
{
    // The default X error handler ends the process; a window that closes while the
    // list reads it must only drop out of the list.
    auto display = X11Display::open();
    EXPECT_FALSE(x11::read_property(display.get(), 0x1fffff, "WM_NAME"));
    const auto error = display.sync_errors();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("BadWindow"), std::string::npos) << *error;
    EXPECT_FALSE(display.sync_errors());
}

} // namespace
} // namespace ruvo::testing
