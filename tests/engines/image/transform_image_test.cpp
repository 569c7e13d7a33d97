/*
 * Checks where pixels end up when a picture is cropped, turned, mirrored and resized. The main
 * tool is a picture whose samples hold their own coordinates, so a result can be asked which
 * source pixel it shows. transform_image only moves pixels, which allows exact comparison;
 * apply_resize blends them when it resamples, so those values are compared with a tolerance. Blank
 * pictures serve where only size and layout matter.
 */
#include "engines/image/transform_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ruvo
{
namespace
{

// A float picture whose pixel (x, y) holds (x, y, 7): where every output pixel came
// from can be read off it.
Picture coordinates(std::uint32_t width, std::uint32_t height)
{
    Picture picture = Picture::blank(width, height, PixelLayout::RgbF32);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::span<float> row = picture.row<float>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Samples lie interleaved, three floats to a pixel, so pixel x starts at x * 3. Whole
            // numbers this small are exact in a float.
            row[x * 3] = static_cast<float>(x);
            row[x * 3 + 1] = static_cast<float>(y);
            row[x * 3 + 2] = 7.0F;
        }
    }
    return picture;
}

struct Source {
    float x;
    float y;
    bool operator==(const Source&) const = default;
};

// Reads three floats per pixel, so it fits only pictures made by coordinates and those derived
// from them; the constant third sample is ignored.
Source source_of(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    const std::span<const float> row = picture.row<float>(y);
    return {row[x * 3], row[x * 3 + 1]};
}

TEST(TransformImage, CropBoxesBecomeWholePixelsInsideThePicture)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint32_t width, height;
        CropBox box;
        std::uint32_t left, top, cut_width, cut_height;
    };
    // The start is rounded first and kept inside the picture, then the size is cut to what is
    // left, with at least one pixel: a start of 1.0 on a width of 7 becomes column 6.
    const Case cases[] = {
        {101, 101, {0.5F, 0.5F, 0.5F, 0.5F}, 51, 51, 50, 50}, // 50.5 rounds up, 51 is cut to 50
        {7, 5, {1.0F, 1.0F, 0.0F, 0.0F}, 6, 4, 1, 1},         // the bottom-right pixel alone
        {10, 10, {0.0F, 0.0F, 1.0F, 1.0F}, 0, 0, 10, 10},
        {10, 10, {-0.2F, nan, 2.0F, 0.0001F}, 0, 0, 10, 1}, // negative and NaN give 0; a sliver keeps one row
        {10, 8, {0.25F, 0.25F, 0.5F, 0.5F}, 3, 2, 5, 4},    // 2.5 rounds up to 3
        {10, 8, {0.04F, 0.06F, 1e30F, nan}, 0, 0, 10, 1},   // 0.4 rounds down, 0.48 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " box " << c.box.x << "," << c.box.y << ","
                                          << c.box.w << "," << c.box.h);
        const Picture cut = transform_image(coordinates(c.width, c.height), c.box, 0, false, false);
        EXPECT_EQ(cut.width, c.cut_width);
        EXPECT_EQ(cut.height, c.cut_height);
        EXPECT_EQ(source_of(cut, 0, 0), (Source{static_cast<float>(c.left), static_cast<float>(c.top)}));
        // Together with the first pixel this proves that the cut is one unbroken piece from the
        // right place, and not merely of the right size.
        EXPECT_EQ(source_of(cut, cut.width - 1, cut.height - 1),
                  (Source{static_cast<float>(c.left + c.cut_width - 1), static_cast<float>(c.top + c.cut_height - 1)}));
    }
}

TEST(TransformImage, TurnsThenMirrorsInThatOrder)
{
    // Where the top-left and top-right pixels of the result come from, on a 3 × 2 picture.
    struct Case {
        // Degrees clockwise: after 90 the old bottom-left pixel (0, 1) is at the top left.
        std::uint16_t rotate;
        bool flip_h, flip_v;
        std::uint32_t width, height;
        // Two corners are enough, since each of the eight possible turns and mirrorings gives a
        // different pair.
        Source top_left, top_right;
    };
    const Case cases[] = {
        {0, false, false, 3, 2, {0, 0}, {2, 0}},   {90, false, false, 2, 3, {0, 1}, {0, 0}},
        {180, false, false, 3, 2, {2, 1}, {0, 1}}, {270, false, false, 2, 3, {2, 0}, {2, 1}},
        {90, true, false, 2, 3, {0, 0}, {0, 1}}, // turned first, then mirrored: the transpose
        {0, true, true, 3, 2, {2, 1}, {0, 1}},     {0, false, true, 3, 2, {0, 1}, {2, 1}},
        {270, false, true, 2, 3, {0, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rotate << " " << c.flip_h << " " << c.flip_v);
        const Picture out = transform_image(coordinates(3, 2), std::nullopt, c.rotate, c.flip_h, c.flip_v);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(source_of(out, 0, 0), c.top_left);
        EXPECT_EQ(source_of(out, out.width - 1, 0), c.top_right);
    }
    // Repeats a turn with a mirroring on an 8-bit layout and a larger picture; being blank, it can
    // only show the swapped sides.
    const Picture tall = transform_image(Picture::blank(300, 200, PixelLayout::Rgba8), std::nullopt, 90, true, false);
    EXPECT_EQ(tall.width, 200U);
    EXPECT_EQ(tall.height, 300U);
}

TEST(TransformImage, CropComesBeforeTheTurn)
{
    const Picture out = transform_image(coordinates(10, 4), CropBox{0.0F, 0.0F, 0.5F, 1.0F}, 90, false, false);
    EXPECT_EQ(out.width, 4U);
    EXPECT_EQ(out.height, 5U);
    // The crop leaves 5 × 4, whose top-right pixel (4, 0) moves to the bottom right in the turn.
    // Turning first would have given 4 × 10 and a cut of 2 × 10.
    EXPECT_EQ(source_of(out, 3, 4), (Source{4, 0}));
}

TEST(ApplyResize, KeepAndAnUnchangedContainHandBackTheSamePicture)
{
    // The 401 wide box still changes nothing: its height allows a factor of exactly 1, and the
    // smaller factor counts.
    const ResizePlan plans[] = {
        {ResizePlan::Kind::Keep, {}},
        {ResizePlan::Kind::Contain, {400, 200}},
        {ResizePlan::Kind::Contain, {400, kUnlimitedSide}},
        {ResizePlan::Kind::Contain, {401, 200}},
    };
    for (const ResizePlan& plan : plans) {
        Picture picture = coordinates(400, 200);
        // Taken before the move, and compared afterwards only as an address: the same one means
        // the buffer itself was handed on.
        const float* pixels = picture.data<float>().data();
        const Picture out = apply_resize(std::move(picture), plan);
        EXPECT_EQ(out.data<float>().data(), pixels) << "not resampled, not copied";
        EXPECT_EQ(out.width, 400U);
    }
}

TEST(ApplyResize, ContainStretchAndCoverGiveThePlannedSize)
{
    struct Case {
        ResizePlan plan;
        std::uint32_t width, height;
    };
    // A cover gives its box whatever the shape: 50 × 300 scales 400 × 200 by 1.5 to 600 × 300 and
    // cuts 50 columns.
    const Case cases[] = {
        {{ResizePlan::Kind::Contain, {100, 100}}, 100, 50},
        {{ResizePlan::Kind::Contain, {kUnlimitedSide, 50}}, 100, 50},
        {{ResizePlan::Kind::Contain, {1000, 1000}}, 1000, 500},
        {{ResizePlan::Kind::Stretch, {100, 100}}, 100, 100},
        {{ResizePlan::Kind::Stretch, {3, 700}}, 3, 700},
        {{ResizePlan::Kind::Cover, {100, 100}}, 100, 100},
        {{ResizePlan::Kind::Cover, {50, 300}}, 50, 300},
        {{ResizePlan::Kind::Cover, {200, 100}}, 200, 100},
    };
    for (const Case& c : cases) {
        const Picture out = apply_resize(Picture::blank(400, 200, PixelLayout::Rgb8), c.plan);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.layout, PixelLayout::Rgb8);
    }
}

TEST(ApplyResize, CoverCutsTheBoxFromTheMiddle)
{
    // 400 × 200 covering 100 × 100 scales to 200 × 100 and cuts columns 50 to 149. The
    // halved ramp x holds 2x' + 0.5 at column x'; the cut's column 0 is scaled column 50.
    Picture ramp = coordinates(400, 200);
    const Picture out = apply_resize(std::move(ramp), {ResizePlan::Kind::Cover, {100, 100}});
    ASSERT_EQ(out.width, 100U);
    ASSERT_EQ(out.height, 100U);
    // Column x' of the half-size picture has its centre at 2(x' + 0.5) - 0.5 = 2x' + 0.5 in the
    // source, so column 0 of the cut reads 100.5. The columns cut out lie far from the borders,
    // where the filter would have pixels on one side only.
    for (const std::uint32_t x : {0U, 10U, 99U})
        EXPECT_NEAR(source_of(out, x, 50).x, 2.0 * (x + 50) + 0.5, 1e-3) << x;
    // No rows were cut, so this 50 is the row itself. In the tall picture below, row 0 is read and
    // the 50 is the offset of the cut.
    EXPECT_NEAR(source_of(out, 0, 50).y, 2.0 * 50 + 0.5, 1e-3);

    // Tall pictures are cut top and bottom: 200 × 400 scales to 100 × 200, rows 50 to 149.
    const Picture tall = apply_resize(coordinates(200, 400), {ResizePlan::Kind::Cover, {100, 100}});
    EXPECT_NEAR(source_of(tall, 50, 0).y, 2.0 * 50 + 0.5, 1e-3);
}

} // namespace
} // namespace ruvo
