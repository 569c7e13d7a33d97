/*
 * Checks how monitors are numbered and named, how the desktop's scale is read from the X
 * resources, and what opening a display reports when there is no X11 session.
 */
#include "platform/x11/monitors.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/x11/x11_display.h"
#include "support/error_text.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

TEST(NumberMonitors, IndexesInOrderAndOnePrimary)
{
    // The index 9 is a filler that numbering must overwrite. The unnamed monitor takes its name
    // from its new index, 1.
    const auto numbered = number_monitors({Monitor{9, "DP-1", -1920, 0, 1920, 1080, 1.0, false},
                                           Monitor{9, "", 0, 0, 2560, 1440, 1.0, true},
                                           Monitor{9, "HDMI-1", 2560, 0, 1280, 1024, 1.0, true}});
    ASSERT_EQ(numbered.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(numbered[i].index, i);
    EXPECT_EQ(numbered[1].name, "screen-1");
    EXPECT_FALSE(numbered[0].primary);
    EXPECT_TRUE(numbered[1].primary);
    EXPECT_FALSE(numbered[2].primary); // a second primary is not one

    // With no monitor marked, the first becomes primary, so a list that is not empty ends up with
    // exactly one.
    const auto none_marked = number_monitors({Monitor{}, Monitor{}});
    EXPECT_TRUE(none_marked[0].primary);
    EXPECT_FALSE(none_marked[1].primary);
    EXPECT_TRUE(number_monitors({}).empty());
}

TEST(ScaleFromResources, XftDpiOverNinetySix)
{
    // The scale is the Xft.dpi value over 96: 144 gives 1.5 and 120 gives 1.25. The resource name
    // has to match in full, and a value that is not a positive number falls back to 1.0.
    const std::vector<std::pair<std::string, double>> cases{
        {"", 1.0},
        {"Xft.dpi:\t144\n", 1.5},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
        {"Xft.dpi: 120.0", 1.25},
        {"*.dpi:\t144\nXft.dpis:\t144\n", 1.0},
        {"Xft.dpi:\tlarge\n", 1.0},
        {"Xft.dpi:\t0\n", 1.0},
        {"Xft.dpi:\t-96\n", 1.0},
    };
    for (const auto& [resources, scale] : cases)
        EXPECT_EQ(scale_from_resources(resources), scale) << resources;
}

TEST(X11Display, WithoutAnX11SessionTheErrorSaysSo)
{
    {
        testing::ScopedEnv display("DISPLAY", "");
        EXPECT_EQ(testing::error_text([] { X11Display::open(); }), "screen capture needs an X11 session");
    }
    testing::ScopedEnv display("DISPLAY", "/nonexistent/socket:0");
    // Searching from position 0 for a match at 0 tests only the start of the message, so details
    // may follow it.
    EXPECT_EQ(testing::error_text([] { X11Display::open(); }).rfind("screen capture needs an X11 session", 0), 0u);
}

} // namespace
} // namespace ruvo
