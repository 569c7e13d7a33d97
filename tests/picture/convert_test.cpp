/*
 * Checks how samples change when a picture moves between layouts, and which picture sizes are
 * refused. The conversion tests fill a one-pixel picture through its typed data view, convert it
 * and compare the raw samples, so the expected numbers can be worked out by hand. The size test
 * tries figures on both sides of the limit.
 */
#include "picture/convert.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ruvo
{
namespace
{

Picture one_pixel(PixelLayout layout)
{
    return Picture::blank(1, 1, layout);
}

TEST(ConvertPicture, DepthsScaleToTheFullRangeAndRound)
{
    Picture grey16 = one_pixel(PixelLayout::Grey16);
    // 65535 / 255 = 257, so 0x8080 (32896) is exactly 128 on the 8-bit scale, repeated in three
    // channels.
    grey16.data<std::uint16_t>()[0] = 0x8080;
    const Picture rgb = convert_picture(grey16, PixelLayout::Rgb8);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb.data<std::uint8_t>().begin(), rgb.data<std::uint8_t>().end()),
              (std::vector<std::uint8_t>{128, 128, 128}));

    Picture floats = one_pixel(PixelLayout::RgbaF32);
    // Values outside 0 to 1 clamp to 0 and 255, 127.5 rounds up to 128, and 63.75 becomes 64.
    const float in[] = {-0.5F, 0.5F, 2.0F, 0.25F};
    std::copy(std::begin(in), std::end(in), floats.data<float>().begin());
    const Picture rgba = convert_picture(floats, PixelLayout::Rgba8);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.data<std::uint8_t>().begin(), rgba.data<std::uint8_t>().end()),
              (std::vector<std::uint8_t>{0, 128, 255, 64}));

    Picture rgb8 = one_pixel(PixelLayout::Rgb8);
    rgb8.data<std::uint8_t>()[0] = 255;
    const Picture rgba16 = convert_picture(rgb8, PixelLayout::Rgba16);
    EXPECT_EQ(rgba16.data<std::uint16_t>()[0], 65535);
    EXPECT_EQ(rgba16.data<std::uint16_t>()[3], 65535) << "an added alpha is opaque";
}

TEST(ConvertPicture, ColourBecomesGreyByItsLuma)
{
    Picture green = one_pixel(PixelLayout::Rgba8);
    auto px = green.data<std::uint8_t>();
    px[1] = 255;
    px[3] = 7;
    const Picture grey = convert_picture(green, PixelLayout::GreyAlpha8);
    EXPECT_EQ(grey.data<std::uint8_t>()[0], 182); // 0.7152 × 255
    EXPECT_EQ(grey.data<std::uint8_t>()[1], 7);
}

TEST(PictureSize, PicturesPastTheCapAreRefusedBeforeAllocating)
{
    // 200,020,000 pixels are refused and the 200,000,000 below are accepted, so the limit lies
    // between them.
    EXPECT_THROW(Picture::blank(20000, 10001, PixelLayout::Grey8), EngineError);
    EXPECT_THROW(check_picture_size(0, 5), EngineError);
    // The true product is 2^64, which wraps to 0 in 64 bits, yet the size must still be refused.
    EXPECT_THROW(check_picture_size(std::uint64_t{1} << 32, std::uint64_t{1} << 32), EngineError);
    EXPECT_NO_THROW(check_picture_size(20000, 10000));
}

} // namespace
} // namespace ruvo
