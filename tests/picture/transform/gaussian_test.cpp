/*
 * Checks the Gaussian blur from the kernel upward: first its length, then its weights against the
 * formula, then whole pictures. The impulse and edge checks take gaussian_kernel as their
 * reference, so they mean little if the kernel tests fail. The picture tests ask that flat colour
 * survives, that a single bright pixel spreads as the kernel in both directions, that edges repeat
 * outward, and that 16-bit and float layouts are refused.
 */
#include "picture/transform/gaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/error.h"

namespace ruvo
{
namespace
{

// The table fits 2 × ((sigma − 0.8) / 0.3 + 1) + 1, cut to an integer, raised to at least 3 and
// made odd by adding one. For 62.5 that is 414.33, then 414, then 415.
TEST(Gaussian, KernelLengthFollowsTheStandardDeviationAndIsOdd)
{
    struct Case {
        float sigma;
        int length;
    };
    const Case cases[] = {
        {0.5F, 3},   // below the floor of 3
        {1.1F, 5},   // exactly 5
        {1.25F, 7},  // 6, made odd
        {2.0F, 11},  // exactly 11
        {6.0F, 37},  // 37.67, cut to 37: the faces' smallest blur
        {10.0F, 65}, // 64.33, cut to 64, made odd
        {62.5F, 415},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gaussian_kernel_length(c.sigma), c.length) << c.sigma;
        EXPECT_EQ(gaussian_kernel(c.sigma).size(), static_cast<std::size_t>(c.length)) << c.sigma;
    }
}

TEST(Gaussian, KernelWeightsAreTheNormalisedBellCurve)
{
    for (const float sigma : {0.7F, 1.25F, 6.0F}) {
        const std::vector<float> kernel = gaussian_kernel(sigma);
        const int n = static_cast<int>(kernel.size());
        double sum = 0.0;
        // The cut-off curve does not add up to 1 by itself, so the raw values are summed first and
        // divided out below. The centre is n / 2: index 3 of 7.
        for (int i = 0; i < n; ++i)
            sum += std::exp(-std::pow((i - n / 2) / double{sigma}, 2) / 2);
        for (int i = 0; i < n; ++i) {
            const double expected = std::exp(-std::pow((i - n / 2) / double{sigma}, 2) / 2) / sum;
            EXPECT_NEAR(kernel[static_cast<std::size_t>(i)], expected, 1e-6) << sigma << " at " << i;
            EXPECT_EQ(kernel[static_cast<std::size_t>(i)], kernel[static_cast<std::size_t>(n - 1 - i)]);
        }
        EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-6);
    }
}

TEST(Gaussian, AFlatPictureStaysFlat)
{
    Picture flat = Picture::blank(20, 15, PixelLayout::Rgba8);
    // Alpha is 0 while the colours are not, so a blur that weighted colour by alpha would lose
    // them.
    const std::uint8_t colour[] = {10, 200, 255, 0};
    for (std::size_t i = 0; i < flat.data<std::uint8_t>().size(); ++i)
        flat.data<std::uint8_t>()[i] = colour[i % 4];
    // At 40 the kernel has 265 taps against a picture 20 wide, so the result rests almost wholly
    // on repeated edge pixels.
    for (const float sigma : {0.5F, 6.0F, 40.0F}) {
        const Picture blurred = gaussian_blur(flat, sigma);
        EXPECT_EQ(blurred.layout, PixelLayout::Rgba8);
        EXPECT_TRUE(std::ranges::equal(blurred.data<std::uint8_t>(), flat.data<std::uint8_t>())) << sigma;
    }
}

TEST(Gaussian, ImpulseSpreadsAsTheKernelAndEdgesRepeatOutward)
{
    const float sigma = 2.0F;
    const std::vector<float> k = gaussian_kernel(sigma);
    // Sigma 2 gives 11 taps, so half is 5 and the spot covers 5 to 15 of 21, clear of the edges.
    const int half = static_cast<int>(k.size()) / 2;

    // One bright pixel in the middle of a dark picture becomes the kernel's outer product.
    Picture dot = Picture::blank(21, 21, PixelLayout::Grey8);
    dot.row<std::uint8_t>(10)[10] = 255;
    const Picture spread = gaussian_blur(dot, sigma);
    // The output holds whole levels, so the tolerance is half a level of rounding plus a little
    // for float error.
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            EXPECT_NEAR(
                spread.row<std::uint8_t>(static_cast<std::uint32_t>(10 + dy))[static_cast<std::size_t>(10 + dx)],
                255.0 * k[static_cast<std::size_t>(half + dx)] * k[static_cast<std::size_t>(half + dy)], 0.51)
                << dx << "," << dy;

    // A bright left column: beyond the edge the column repeats, so its own pixels keep
    // the centre weight and every weight on the left.
    Picture edge = Picture::blank(20, 5, PixelLayout::GreyAlpha8);
    for (std::uint32_t y = 0; y < 5; ++y)
        edge.row<std::uint8_t>(y)[0] = 255;
    const Picture blurred = gaussian_blur(edge, sigma);
    // Taps 0 to 4 reach past the left edge and tap 5 is the centre; taps 6 to 10 fall on dark
    // columns and add nothing.
    double left = 0.0;
    for (int i = 0; i <= half; ++i)
        left += k[static_cast<std::size_t>(i)];
    EXPECT_EQ(blurred.row<std::uint8_t>(2)[0], static_cast<int>(std::round(255 * left)));
    EXPECT_EQ(blurred.row<std::uint8_t>(2)[1], 0) << "alpha stays 0";
}

TEST(Gaussian, RefusesPicturesThatAreNotEightBit)
{
    for (const PixelLayout layout : {PixelLayout::Rgba16, PixelLayout::RgbF32}) {
        try {
            gaussian_blur(Picture::blank(4, 4, layout), 6.0F);
            FAIL() << "no error";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), EngineError::Kind::Message);
        }
    }
}

} // namespace
} // namespace ruvo
