/*
 * Encodes small made-up RGBA pictures to JPEG and PNG in memory, decodes the bytes again and
 * compares the result with the source. The source rows have filler between them, so an encoder
 * that read rows back to back instead of stepping by the stride would give wrong pixels. JPEG is
 * lossy and has no alpha, so its tests look at header properties, rough colour and file size; the
 * PNG tests compare sample by sample, alpha included.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "picture/decode.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"

namespace ruvo
{
namespace
{

// A picture with padded rows: red left half, blue right half, alpha varying.
struct TestPicture {
    std::uint32_t width;
    std::uint32_t height;
    // Bytes from one row's start to the next, 12 more than the pixels fill: at width 33 that is 33
    // × 4 + 12 = 144.
    std::size_t stride;
    std::vector<std::uint8_t> pixels;

    // Members are initialised in the order of their declaration, so stride must stay declared
    // ahead of pixels, whose size is computed from it.
    TestPicture(std::uint32_t w, std::uint32_t h) : width(w), height(h), stride(w * 4 + 12), pixels(stride * h, 0xEE)
    {
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &pixels[y * stride + x * 4];
                const bool left = x < w / 2;
                p[0] = left ? 255 : 0;
                p[1] = 0;
                p[2] = left ? 0 : 255;
                // Integer division, so the ramp starts at 0 and stays below 255: at width 21 the
                // last column gets 20 × 255 / 21 = 242.
                p[3] = static_cast<std::uint8_t>(x * 255 / w);
            }
        }
    }
    // Hands out a raw pointer into pixels, so a view is usable only while its picture lives.
    RgbaView view() const { return {pixels.data(), width, height, stride}; }
};

TEST(EncodeJpeg, WritesBaselineJfifWithoutChromaSubsamplingAndIgnoresRowPadding)
{
    const TestPicture picture(33, 17);
    const std::string bytes = encode_jpeg(picture.view(), 75);
    ASSERT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    const auto decoded = testing::decode_jpeg(bytes);
    EXPECT_EQ(decoded.width, 33u);
    EXPECT_EQ(decoded.height, 17u);
    EXPECT_TRUE(decoded.jfif);
    EXPECT_EQ(decoded.density_unit, 0);
    EXPECT_TRUE(decoded.baseline);
    EXPECT_FALSE(decoded.subsampled);
    // Colour survives and the alpha and padding bytes do not leak in.
    const std::uint8_t* left = &decoded.pixels[(8 * 33 + 2) * 3];
    // The colours meet at column 33 / 2 = 16, well away from columns 2 and 30, so blur at the edge
    // cannot disturb these samples. Decoded rows are packed, three bytes to a pixel.
    const std::uint8_t* right = &decoded.pixels[(8 * 33 + 30) * 3];
    EXPECT_GT(left[0], 230);
    EXPECT_LT(left[2], 25);
    EXPECT_LT(right[0], 25);
    EXPECT_GT(right[2], 230);
}

TEST(EncodeJpeg, LowerQualityGivesASmallerFile)
{
    const TestPicture picture(64, 64);
    EXPECT_LT(encode_jpeg(picture.view(), 20).size(), encode_jpeg(picture.view(), 95).size());
}

TEST(EncodeJpeg, RefusesSizesTheFormatCannotHoldWithTheCodecText)
{
    const std::vector<std::uint8_t> row(4 * 65501, 255);
    // The second view has a valid pointer and zero width, so it is the size that gets refused.
    for (const RgbaView view : {RgbaView{row.data(), 65501, 1, row.size()}, RgbaView{row.data(), 0, 1, 0}}) {
        try {
            encode_jpeg(view, 75);
            ADD_FAILURE() << "encoded a picture " << view.width << " wide";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Message);
            EXPECT_TRUE(std::string(error.what()).starts_with("JPEG encoding failed: ")) << error.what();
        }
    }
}

TEST(EncodePng, WritesRgbaColourTypeSixLosslessly)
{
    const TestPicture picture(21, 5);
    const auto decoded = testing::decode_png(encode_png(picture.view()));
    EXPECT_EQ(decoded.color_type, 6);
    EXPECT_EQ(decoded.bit_depth, 8);
    ASSERT_EQ(decoded.width, 21u);
    ASSERT_EQ(decoded.height, 5u);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 21; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Decoded rows are 21 × 4 = 84 bytes apart, source rows 96, so the two sides need
                // different offsets for the same pixel.
                ASSERT_EQ(decoded.pixels[(y * 21 + x) * 4 + c], picture.pixels[y * picture.stride + x * 4 + c]);
            }
        }
    }
}

TEST(EncodePng, KeepsTheAlphaChannelAlsoWhenEveryPixelIsOpaque)
{
    struct Case {
        const char* what;
        std::uint32_t translucent_x; // the one pixel made less than opaque; past the width for none
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"opaque", 99, 255},
        {"one pixel at alpha 254", 20, 254},
        {"one clear pixel", 0, 0},
    };
    for (const Case& c : cases) {
        TestPicture picture(21, 5);
        for (std::uint32_t y = 0; y < 5; ++y) {
            // Overwrites the constructor's alpha ramp in full. No x reaches 99, so the first case
            // has no translucent pixel.
            for (std::uint32_t x = 0; x < 21; ++x)
                picture.pixels[y * picture.stride + x * 4 + 3] = y == 3 && x == c.translucent_x ? c.alpha : 255;
        }
        const auto decoded = testing::decode_png(encode_png(picture.view()));
        EXPECT_EQ(decoded.color_type, 6) << c.what;
        EXPECT_EQ(decoded.bit_depth, 8) << c.what;
        for (std::uint32_t y = 0; y < 5; ++y) {
            for (std::uint32_t x = 0; x < 21; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_EQ(decoded.pixels[(y * 21 + x) * 4 + ch], picture.pixels[y * picture.stride + x * 4 + ch])
                        << c.what;
                }
            }
        }
    }
}

TEST(EncodePng, HasNoResolutionChunk)
{
    // The temporary picture lives to the end of this statement, which keeps the view valid while
    // encoding. Chunk types stand in a PNG as plain ASCII, so a text search can find one.
    const std::string bytes = encode_png(TestPicture(4, 4).view());
    EXPECT_EQ(bytes.find("pHYs"), std::string::npos);
}

} // namespace
} // namespace ruvo
