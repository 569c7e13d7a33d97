/*
 * Checks the functions that turn window properties into a title, a visible frame, a decision to
 * list the window and a work area. They are called with plain values in place of properties read
 * from a server, including missing, short and out-of-range ones. Rectangle intersection is tested
 * last.
 */
#include "platform/x11/ewmh.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo
{
namespace
{

TEST(WindowTitle, PrefersTheUtf8NameAndReadsLatin1)
{
    struct Case {
        std::optional<std::string> net_name, wm_name;
        // Applies to wm_name alone; the first case sets it and still expects the UTF-8 net_name
        // unchanged.
        bool latin1;
        std::string title;
    };
    // A byte that is not valid UTF-8 becomes U+FFFD, so \xff turns into the three bytes ef bf bd.
    const std::vector<Case> cases{
        {"R\xc3\xa9sum\xc3\xa9", "old", true, "R\xc3\xa9sum\xc3\xa9"},
        {"", "caf\xe9", true, "caf\xc3\xa9"},           // an empty UTF-8 name falls back
        {std::nullopt, "caf\xe9", true, "caf\xc3\xa9"}, // STRING is Latin-1
        {std::nullopt, "caf\xc3\xa9", false, "caf\xc3\xa9"},
        {"bad \xff", std::nullopt, false, "bad \xef\xbf\xbd"},
        {std::nullopt, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_title(c.net_name, c.wm_name, c.latin1), c.title) << c.title;
    }
}

TEST(VisibleFrame, AddsTheDecorationsAndRemovesTheShadow)
{
    struct Case {
        ScreenRect client;
        // Both lists run left, right, top, bottom. Frame extents grow the client: 1, 1, 20, 1
        // around 300x200 at 100,100 gives x 99, y 80, width 300+1+1 and height 200+20+1. The gtk
        // extents shrink it: 10, 12, 8, 14 gives x 110, y 108, width 278 and height 178.
        std::vector<long> frame, gtk;
        std::optional<ScreenRect> visible;
    };
    // In the last case the shadow takes 5+5 of a width of 10, and a rectangle with no width left
    // is reported as none.
    const std::vector<Case> cases{
        {{100, 100, 300, 200}, {}, {}, ScreenRect{100, 100, 300, 200}},
        // openbox: 1-pixel sides, a 20-pixel title bar
        {{100, 100, 300, 200}, {1, 1, 20, 1}, {}, ScreenRect{99, 80, 302, 221}},
        // a client-side decorated window: its shadow is part of the client
        {{100, 100, 300, 200}, {}, {10, 12, 8, 14}, ScreenRect{110, 108, 278, 178}},
        // lists of another length are not extents
        {{100, 100, 300, 200}, {1, 1, 20}, {5}, ScreenRect{100, 100, 300, 200}},
        {{-50, -20, 40, 30}, {2, 2, 2, 2}, {}, ScreenRect{-52, -22, 44, 34}},
        {{0, 0, 10, 10}, {}, {5, 5, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visible_frame(c.client, c.frame, c.gtk), c.visible) << c.client.x << "," << c.client.width;
    }
}

TEST(ListableWindow, NeedsATitleAndTwoByTwoPixels)
{
    // Two pixels each way is the smallest size that passes; one short side is enough to refuse a
    // window.
    EXPECT_TRUE(listable_window("Editor", {0, 0, 2, 2}));
    EXPECT_FALSE(listable_window("Editor", {0, 0, 1, 200}));
    EXPECT_FALSE(listable_window("Editor", {0, 0, 200, 1}));
    EXPECT_FALSE(listable_window(" \t\n", {0, 0, 200, 200}));
    EXPECT_FALSE(listable_window("\xe3\x80\x80", {0, 0, 200, 200})); // ideographic space
    EXPECT_FALSE(listable_window("", {0, 0, 200, 200}));
}

TEST(WorkArea, TheCurrentDesktopsAreaOnTheMonitor)
{
    // Four numbers per desktop: x, y, width, height. The second list holds the current desktop's
    // index, so 1 picks numbers five to eight, and an empty list picks the first desktop. An index
    // outside the list gives no area.
    const std::vector<long> two_desktops{0, 30, 1600, 970, 0, 0, 1600, 1000};
    EXPECT_EQ(desktop_work_area(two_desktops, std::vector<long>{}), (ScreenRect{0, 30, 1600, 970}));
    EXPECT_EQ(desktop_work_area(two_desktops, std::vector<long>{1}), (ScreenRect{0, 0, 1600, 1000}));
    EXPECT_EQ(desktop_work_area(two_desktops, std::vector<long>{2}), std::nullopt);
    EXPECT_EQ(desktop_work_area(two_desktops, std::vector<long>{-1}), std::nullopt);
    // An area without width and a list too short for one desktop both give none.
    EXPECT_EQ(desktop_work_area(std::vector<long>{0, 0, 0, 10}, std::vector<long>{}), std::nullopt);
    EXPECT_EQ(desktop_work_area(std::vector<long>{0, 0, 10}, std::vector<long>{}), std::nullopt);

    struct Case {
        std::optional<ScreenRect> desktop;
        ScreenRect monitor, area;
    };
    const std::vector<Case> cases{
        {std::nullopt, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {ScreenRect{0, 0, 1920, 1040}, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
        // one work area over two monitors, a panel at the top of the left one
        {ScreenRect{-1920, 30, 3840, 1050}, {-1920, 0, 1920, 1080}, {-1920, 30, 1920, 1050}},
        {ScreenRect{-1920, 30, 3840, 1050}, {0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
        // an area that misses the monitor leaves it whole
        {ScreenRect{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}},
    };
    // The result is the overlap of the two rectangles. For the right-hand monitor, x runs from 0
    // to -1920+3840 = 1920 and y from 30 to 1080, which gives 1920x1050 at 0,30.
    for (const auto& c : cases)
        EXPECT_EQ(monitor_work_area(c.desktop, c.monitor), c.area) << c.monitor.x;
}

TEST(ScreenRectIntersect, TouchingEdgesDoNotOverlap)
{
    EXPECT_EQ(intersect({0, 0, 100, 100}, {50, 50, 100, 100}), (ScreenRect{50, 50, 50, 50}));
    EXPECT_EQ(intersect({0, 0, 100, 100}, {100, 0, 10, 10}), std::nullopt);
    EXPECT_EQ(intersect({0, 0, 100, 100}, {0, 0, 0, 0}), std::nullopt);
    // The first right edge is 2147483000 + 4000000000 = 6147483000, beyond 32 bits. Wrapped, it
    // would fall left of the second rectangle and the overlap would be lost, so edges need a wider
    // type.
    EXPECT_EQ(intersect({2147483000, 0, 4000000000u, 10}, {2147483600, 0, 100, 10}),
              (ScreenRect{2147483600, 0, 100, 10}));
}

} // namespace
} // namespace ruvo
