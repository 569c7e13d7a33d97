/*
 * Checks that two pictures of equal size are compared pixel by pixel and that the changes come
 * back as rectangles, grown by a padding and merged where they touch.
 */
#include "engines/pdf/redact/changed_areas.h"

#include <gtest/gtest.h>

#include <utility>

namespace ruvo
{

// Declared in the namespace of PixelRect so that GoogleTest finds it and prints rectangles
// readably in failures.
void PrintTo(const PixelRect& rect, std::ostream* out);

namespace
{

// A white 8-bit RGBA picture with the listed pixels black.
Picture drawn(std::uint32_t width, std::uint32_t height,
              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& black)
{
    Picture picture = Picture::blank(width, height, PixelLayout::Rgba8);
    for (std::uint8_t& sample : picture.data<std::uint8_t>())
        sample = 255;
    for (const auto& [x, y] : black) {
        std::uint8_t* pixel = picture.row<std::uint8_t>(y).data() + 4 * x;
        // Alpha stays at 255, so only the colour differs from white.
        pixel[0] = pixel[1] = pixel[2] = 0;
    }
    return picture;
}

TEST(ChangedAreas, OneGrownRectangleForEachGroupOfChangedPixels)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> black;
        std::vector<PixelRect> areas;
    };
    // Rectangles are left, top, right, bottom, with the last two exclusive: pixel 10 with padding
    // 2 covers 8 to 12, written 8 and 13. In the diagonal row the grown corners are (5,5) and
    // (6,6), which meet only at a point and still count as one area.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel, grown by the padding", {{10, 10}}, {{8, 8, 13, 13}}},
        {"grown no further than the picture", {{0, 19}}, {{0, 17, 3, 20}}},
        // Within twice the padding the grown pixels touch; a pixel more and they part.
        {"near pixels make one area", {{10, 10}, {14, 10}}, {{8, 8, 17, 13}}},
        {"far pixels make two", {{10, 10}, {16, 10}}, {{8, 8, 13, 13}, {14, 8, 19, 13}}},
        {"diagonal neighbours touch", {{3, 3}, {8, 8}}, {{1, 1, 11, 11}}},
    };
    const Picture white = drawn(30, 20, {});
    for (const Case& c : cases)
        EXPECT_EQ(changed_areas(white, drawn(30, 20, c.black), 2), c.areas) << c.name;
}

TEST(ChangedAreas, AnyChannelCounts)
{
    Picture before = drawn(5, 5, {});
    Picture after = drawn(5, 5, {});
    // One step in one channel is enough, and padding 0 leaves just that pixel.
    after.row<std::uint8_t>(2).data()[4 * 2 + 3] = 254; // alpha alone
    EXPECT_EQ(changed_areas(before, after, 0), (std::vector<PixelRect>{{2, 2, 3, 3}}));
}

} // namespace
} // namespace ruvo
