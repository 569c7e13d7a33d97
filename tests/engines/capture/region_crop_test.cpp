/*
 * Tests cutting a selection out of a saved monitor picture and reading one pixel's colour from it.
 * The clipping arithmetic is checked alone against a 1920 × 1080 picture, without files. The other
 * tests share a fixture whose small two-colour PNG makes it visible whether the cut starts at the
 * right pixel.
 */
#include "engines/capture/region_crop.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/capture/screenshot_file.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::error_text;

TEST(RegionCropTest, SelectionsAreClippedToThePicture)
{
    struct Case {
        Rect rect;
        std::optional<PixelArea> clipped;
    };
    // Right and bottom edges are exclusive: x = -50 with width 100 ends at 50, leaving 0 to 49,
    // and a start at 1920 is already outside. In the last row INT32_MIN + UINT32_MAX is
    // 2147483647, so the selection covers the whole picture.
    const Case cases[] = {
        {{-50, -50, 100, 100}, PixelArea{0, 0, 50, 50}},
        {{1900, 0, 100, 10}, PixelArea{1900, 0, 20, 10}},
        {{10, 20, 30, 40}, PixelArea{10, 20, 30, 40}},
        {{0, 1070, 1920, 500}, PixelArea{0, 1070, 1920, 10}},
        {{1920, 0, 10, 10}, std::nullopt},
        {{5, 5, 0, 10}, std::nullopt},
        {{-100, 0, 100, 10}, std::nullopt},
        {{0, 0, 10, 0}, std::nullopt},
        // Sums that would wrap in 32 bits.
        {{INT32_MAX, 0, UINT32_MAX, 10}, std::nullopt},
        {{INT32_MIN, INT32_MIN, UINT32_MAX, UINT32_MAX}, PixelArea{0, 0, 1920, 1080}},
    };
    for (const auto& [rect, clipped] : cases) {
        // The 64-bit vector holds both the signed and the unsigned fields without changing their
        // values.
        SCOPED_TRACE(::testing::PrintToString(std::vector<std::int64_t>{rect.x, rect.y, rect.width, rect.height}));
        EXPECT_EQ(clip_selection(rect, 1920, 1080), clipped);
    }
}

class RegionCropFileTest : public ::testing::Test
{
  protected:
    // Must stay above monitor, whose initialiser writes its PNG into this folder.
    testing::ScratchDir dir;
    // 40 × 30 of blue with a red 10 × 10 square at (20, 10).
    std::filesystem::path monitor = testing::magick({"-size", "40x30", "xc:#0000FF", "-fill", "#FF0000", "-draw",
                                                     "rectangle 20,10 29,19", (dir / "m.png").string()});
};

TEST_F(RegionCropFileTest, TheCutHoldsThePixelsOfTheClippedSelection)
{
    // Rows -5 to 14 lose the five above the picture, so 15 remain. Columns start at 15, which puts
    // the red square's corner (20, 10) at (5, 10) in the cut.
    const Picture cut = crop_region(monitor, Rect{15, -5, 10, 20});
    // Fatal on mismatch, because the pixel lambda below relies on four one-byte samples per pixel.
    ASSERT_EQ(cut.layout, PixelLayout::Rgba8);
    EXPECT_EQ(cut.width, 10u);
    EXPECT_EQ(cut.height, 15u);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const auto row = cut.row<std::uint8_t>(y);
        return std::vector<int>(row.begin() + x * 4, row.begin() + x * 4 + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(5, 10), (std::vector<int>{255, 0, 0, 255}));
    // Column 4 is picture column 19, the last blue one before the square.
    EXPECT_EQ(pixel(4, 14), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(RegionCropFileTest, EmptySelectionsAndUnreadablePicturesAreRefused)
{
    // Column 40 is the first one past a picture 40 wide, so nothing is left after clipping.
    EXPECT_EQ(error_text([&] {
                  crop_region(monitor, Rect{40, 0, 10, 10});
              }),
              "Invalid options: the selected area is empty");
    EXPECT_EQ(error_text([&] {
                  crop_region(monitor, Rect{0, 0, 0, 10});
              }),
              "Invalid options: the selected area is empty");
    // This file has a valid PNG signature but no chunks after it, so it fails while being decoded;
    // gone.png fails because it does not exist. Both must give the same prefix.
    const auto damaged = dir.write("damaged.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_TRUE(error_text([&] { crop_region(damaged, Rect{0, 0, 1, 1}); }).starts_with("screen capture failed: "));
    EXPECT_TRUE(error_text([&] {
                    crop_region(dir / "gone.png", Rect{0, 0, 1, 1});
                }).starts_with("screen capture failed: "));
}

TEST_F(RegionCropFileTest, PickedColoursAreUpperCaseHexAndStayOnThePicture)
{
    EXPECT_EQ(pick_color(monitor, 25, 15), "#FF0000");
    EXPECT_EQ(pick_color(monitor, 0, 0), "#0000FF");
    // The last pixel of the 40 × 30 picture; the next two calls go one past it in each direction.
    EXPECT_EQ(pick_color(monitor, 39, 29), "#0000FF");
    EXPECT_EQ(error_text([&] { pick_color(monitor, 40, 0); }), "Invalid options: outside the screen");
    EXPECT_EQ(error_text([&] { pick_color(monitor, 0, 30); }), "Invalid options: outside the screen");
    EXPECT_TRUE(error_text([&] { pick_color(dir / "gone.png", 0, 0); }).starts_with("screen capture failed: "));
}

} // namespace
} // namespace ruvo
