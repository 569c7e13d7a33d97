/*
 * Checks turning, mirroring and cropping by numbering the pixels. numbered() writes samples that
 * encode pixel number and channel, a transform moves them, and pixel_numbers() reads back the
 * order while checking that the channels of a pixel stayed together. Expected results are
 * therefore short lists of integers that do not depend on the layout, and one table serves 8-bit,
 * 16-bit and float pictures alike.
 */
#include "picture/transform/orient.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo
{
namespace
{

// Kept by hand: a layout added to PixelLayout is not covered by the orientation test until it is
// listed here.
constexpr PixelLayout kAllLayouts[] = {
    PixelLayout::Grey8,       PixelLayout::GreyAlpha8, PixelLayout::Rgb8,   PixelLayout::Rgba8,  PixelLayout::Grey16,
    PixelLayout::GreyAlpha16, PixelLayout::Rgb16,      PixelLayout::Rgba16, PixelLayout::RgbF32, PixelLayout::RgbaF32};

// A picture whose pixels are numbered 1, 2, 3... row by row; channel c of pixel n holds
// n × 10 + c, so a pixel moved whole keeps its channels together.
Picture numbered(std::uint32_t width, std::uint32_t height, PixelLayout layout)
{
    Picture picture = Picture::blank(width, height, layout);
    std::visit(
        [&](auto& samples) {
            const std::size_t channels = static_cast<std::size_t>(picture.channels());
            // In an Rgba picture sample 9 is channel 1 of pixel 3 and gets 31. With 8-bit samples
            // the picture may have at most 25 pixels: number 25 ends at 253, number 26 would start
            // at 260.
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::decay_t<decltype(samples[0])>>((i / channels + 1) * 10 + i % channels);
        },
        picture.samples);
    return picture;
}

// The pixel numbers row by row, checking each pixel's channels still belong together.
std::vector<int> pixel_numbers(const Picture& picture)
{
    std::vector<int> numbers;
    std::visit(
        [&](const auto& samples) {
            const std::size_t channels = static_cast<std::size_t>(picture.channels());
            for (std::size_t i = 0; i < samples.size(); i += channels) {
                // The division drops the channel digit, 31 / 10 = 3, which works because channel
                // numbers stay below 10.
                const int number = static_cast<int>(samples[i]) / 10;
                // Channel 0 supplied the number, so checking starts at 1. Swapped channels would
                // show as 32 where 31 is due.
                for (std::size_t c = 1; c < channels; ++c)
                    EXPECT_EQ(static_cast<int>(samples[i + c]), number * 10 + static_cast<int>(c));
                numbers.push_back(number);
            }
        },
        picture.samples);
    return numbers;
}

// The 3 × 2 picture   1 2 3
//                     4 5 6   as each EXIF orientation turns it upright.
struct OrientationCase {
    Orientation orientation;
    // Size after the turn; the four quarter-turn cases swap 3 × 2 into 2 × 3.
    std::uint32_t width;
    std::uint32_t height;
    std::vector<int> pixels;
};

// In the combined names the clockwise turn comes first and the left-right mirror second: Rotate90
// gives rows 4 1, 5 2, 6 3, and mirroring them gives 1 4, 2 5, 3 6. The other order would give the
// Rotate270FlipH result.
const OrientationCase kOrientations[] = {
    {Orientation::Normal, 3, 2, {1, 2, 3, 4, 5, 6}},         {Orientation::FlipH, 3, 2, {3, 2, 1, 6, 5, 4}},
    {Orientation::Rotate180, 3, 2, {6, 5, 4, 3, 2, 1}},      {Orientation::FlipV, 3, 2, {4, 5, 6, 1, 2, 3}},
    {Orientation::Rotate90FlipH, 2, 3, {1, 4, 2, 5, 3, 6}},  {Orientation::Rotate90, 2, 3, {4, 1, 5, 2, 6, 3}},
    {Orientation::Rotate270FlipH, 2, 3, {6, 3, 5, 2, 4, 1}}, {Orientation::Rotate270, 2, 3, {3, 6, 2, 5, 1, 4}},
};

TEST(Orient, EveryExifOrientationInEveryLayout)
{
    for (const PixelLayout layout : kAllLayouts) {
        for (const OrientationCase& c : kOrientations) {
            SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", orientation "
                                              << static_cast<int>(c.orientation));
            const Picture upright = apply_orientation(numbered(3, 2, layout), c.orientation);
            EXPECT_EQ(upright.layout, layout);
            EXPECT_EQ(upright.width, c.width);
            EXPECT_EQ(upright.height, c.height);
            EXPECT_EQ(pixel_numbers(upright), c.pixels);
        }
    }
}

TEST(Orient, TurnsAndMirrorsUndoEachOther)
{
    // Unequal sides make a mix-up of width and height show in the order. pixel_numbers returns no
    // dimensions, so order is what these comparisons cover.
    const Picture start = numbered(5, 3, PixelLayout::Rgba16);
    const std::vector<int> pixels = pixel_numbers(start);
    EXPECT_EQ(pixel_numbers(rotate270(rotate90(start))), pixels);
    EXPECT_EQ(pixel_numbers(rotate90(rotate90(rotate90(rotate90(start))))), pixels);
    EXPECT_EQ(pixel_numbers(rotate90(rotate90(start))), pixel_numbers(rotate180(start)));
    EXPECT_EQ(pixel_numbers(flip_vertical(flip_horizontal(start))), pixel_numbers(rotate180(start)));
    EXPECT_EQ(pixel_numbers(flip_horizontal(flip_horizontal(start))), pixels);
}

TEST(Orient, CropCopiesTheRectangle)
{
    // 4 × 3:  1  2  3  4
    //         5  6  7  8
    //         9 10 11 12
    struct Case {
        std::uint32_t x, y, width, height;
        std::vector<int> pixels;
    };
    // Covers an inner rectangle, the last pixel, the whole picture, a full row and a full column.
    // The first starts at column 1 of row 1, which is pixel 1 × 4 + 1 + 1 = 6.
    const Case cases[] = {
        {1, 1, 2, 2, {6, 7, 10, 11}},  {3, 2, 1, 1, {12}},       {0, 0, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {0, 2, 4, 1, {9, 10, 11, 12}}, {3, 0, 1, 3, {4, 8, 12}},
    };
    // Two, three and four channels of one, two and four bytes: pixels of 2, 6 and 16 bytes.
    for (const PixelLayout layout : {PixelLayout::GreyAlpha8, PixelLayout::Rgb16, PixelLayout::RgbaF32}) {
        for (const Case& c : cases) {
            const Picture cut = crop_picture(numbered(4, 3, layout), c.x, c.y, c.width, c.height);
            EXPECT_EQ(cut.width, c.width);
            EXPECT_EQ(cut.height, c.height);
            EXPECT_EQ(pixel_numbers(cut), c.pixels) << "at " << c.x << "," << c.y;
        }
    }
}

TEST(Orient, OnePixelWideAndHighPictures)
{
    const Picture column = numbered(1, 4, PixelLayout::Rgb8);
    const Picture turned = rotate90(column);
    EXPECT_EQ(turned.width, 4U);
    EXPECT_EQ(turned.height, 1U);
    // Turning clockwise brings the bottom pixel to the left, hence the reversed order.
    EXPECT_EQ(pixel_numbers(turned), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(pixel_numbers(rotate270(column)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(pixel_numbers(flip_horizontal(column)), (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
} // namespace ruvo
