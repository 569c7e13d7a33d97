// Background removal with the real U²-Net-p on a photograph, and with small stand-in
// networks whose masks can be worked out by hand (tests/models/brightness_mask.py).
#include "engines/image/background_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "fs/sha256.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"
#include "support/test_models.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ruvo::testing::error_text;
using ruvo::testing::generate_model;
using ruvo::testing::magick;
using ruvo::testing::ScratchDir;

class BackgroundRemovalTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { files = std::make_unique<ScratchDir>(); }
    static void TearDownTestSuite()
    {
        models.clear();
        files.reset();
    }

    // Each stand-in network is generated and loaded once for the whole suite.
    static OnnxModel& model(const std::string& kind)
    {
        auto found = models.find(kind);
        if (found == models.end()) {
            const fs::path file = generate_model("brightness_mask.py", {kind}, *files / (kind + ".onnx"));
            found = models.emplace(kind, OnnxModel::load(file, kBackgroundModelInput, kBackgroundRemovalFailed)).first;
        }
        return found->second;
    }

    // A white disc of radius 90 on black, 400 × 300, so the mask has to be enlarged;
    // an 8-bit RGB file, or an 8-bit grey one.
    static Picture disc(const std::string& file_name, bool grey = false)
    {
        const fs::path file =
            magick({"-size", "400x300", "xc:black", "-fill", "white", "-draw", "circle 200,150 200,60", "-depth", "8",
                    "-define", grey ? "png:color-type=0" : "png:color-type=2", (*files / file_name).string()});
        return load_picture_file(file, {}).picture;
    }

    static inline std::unique_ptr<ScratchDir> files;
    static inline std::map<std::string, OnnxModel> models;
};

std::uint8_t alpha(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    return picture.row<std::uint8_t>(y)[std::size_t{x} * 4 + 3];
}

// The mean alpha of a square of `side` pixels with its top left corner at (left, top).
double mean_alpha(const Picture& picture, std::uint32_t left, std::uint32_t top, std::uint32_t side)
{
    double sum = 0;
    for (std::uint32_t y = top; y < top + side; ++y)
        for (std::uint32_t x = left; x < left + side; ++x)
            sum += alpha(picture, x, y);
    return sum / (static_cast<double>(side) * side);
}

// A 320 × 320 RGBA picture whose red (the only channel the "red" networks read) and
// alpha are set pixel by pixel.
template <typename Fn> Picture painted(Fn red_and_alpha)
{
    Picture picture = Picture::blank(320, 320, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < 320; ++y) {
        auto row = picture.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < 320; ++x) {
            const auto [red, a] = red_and_alpha(x, y);
            row[x * 4] = red;
            row[x * 4 + 3] = a;
        }
    }
    return picture;
}

TEST_F(BackgroundRemovalTest, TheRealModelKeepsThePortraitAndClearsTheCorners)
{
    const fs::path file = ruvo::testing::real_background_model();
    const std::string bytes = ruvo::testing::read_file(file);
    EXPECT_EQ(bytes.size(), 4574861U);
    EXPECT_EQ(sha256_hex(bytes), "309c8469258dda742793dce0ebea8e6dd393174f89934733ecc8b14c76f4ddd8");

    OnnxModel real = OnnxModel::load(file, kBackgroundModelInput, kBackgroundRemovalFailed);
    const Picture photograph = load_picture_file(ruvo::testing::background_test_photograph(), {}).picture;
    const Picture result = remove_background(real, photograph);

    ASSERT_EQ(result.layout, PixelLayout::Rgba8);
    ASSERT_EQ(result.width, photograph.width);
    ASSERT_EQ(result.height, photograph.height);
    const std::uint32_t w = result.width;
    const std::uint32_t h = result.height;
    const std::uint32_t side = w / 10;
    EXPECT_GT(mean_alpha(result, w / 2 - side / 2, h / 2 - side / 2, side), 200.0);
    EXPECT_LT(mean_alpha(result, 0, 0, side), 40.0);
    EXPECT_LT(mean_alpha(result, w - side, 0, side), 40.0);
    EXPECT_LT(mean_alpha(result, w - side, h / 2 - side / 2, side), 40.0); // the wall behind her
    // The colours themselves are left alone.
    const Picture colours = convert_picture(photograph, PixelLayout::Rgba8);
    for (std::size_t i = 0; i < result.data<std::uint8_t>().size(); i += 4)
        ASSERT_TRUE(std::equal(colours.data<std::uint8_t>().begin() + i, colours.data<std::uint8_t>().begin() + i + 3,
                               result.data<std::uint8_t>().begin() + i))
            << "pixel " << i / 4;
}

TEST_F(BackgroundRemovalTest, EveryLayoutComesBackAsRgbaWithTheBackgroundCleared)
{
    const Picture rgb = disc("disc.png");
    const Picture grey = disc("disc_grey.png", true);
    ASSERT_EQ(rgb.layout, PixelLayout::Rgb8);
    ASSERT_EQ(grey.layout, PixelLayout::Grey8);

    const PixelLayout layouts[] = {PixelLayout::Grey8,  PixelLayout::GreyAlpha8, PixelLayout::Rgb8,
                                   PixelLayout::Rgba8,  PixelLayout::Grey16,     PixelLayout::GreyAlpha16,
                                   PixelLayout::Rgb16,  PixelLayout::Rgba16,     PixelLayout::RgbF32,
                                   PixelLayout::RgbaF32};
    for (const PixelLayout layout : layouts) {
        SCOPED_TRACE(static_cast<int>(layout));
        const Picture result = remove_background(model("brightness"), convert_picture(rgb, layout));
        ASSERT_EQ(result.layout, PixelLayout::Rgba8);
        ASSERT_EQ(result.width, 400U);
        ASSERT_EQ(result.height, 300U);
        // Inside the disc, well away from its edge, and outside it.
        for (const auto& [x, y] : {std::pair{200U, 150U}, {150U, 120U}, {260U, 190U}})
            EXPECT_EQ(alpha(result, x, y), 255) << x << "," << y;
        for (const auto& [x, y] : {std::pair{0U, 0U}, {399U, 299U}, {60U, 150U}, {340U, 40U}, {200U, 20U}})
            EXPECT_EQ(alpha(result, x, y), 0) << x << "," << y;
        EXPECT_EQ(result.row<std::uint8_t>(150)[200 * 4], 255); // white stays white
    }

    // A grey file read as it was stored gives the same mask as the colour one.
    const Picture from_grey = remove_background(model("brightness"), grey);
    const Picture from_rgb = remove_background(model("brightness"), rgb);
    ASSERT_EQ(from_grey.layout, PixelLayout::Rgba8);
    EXPECT_EQ(from_grey.samples, from_rgb.samples);
}

TEST_F(BackgroundRemovalTest, TheMaskIsMultipliedIntoTheAlphaThePictureAlreadyHas)
{
    // Red 0, 128 and 255 stretch to masks 0, 128 and 255; every pixel differs from its
    // neighbours, so a 320 × 320 picture shows that its mask is used pixel for pixel.
    const std::uint8_t reds[] = {0, 128, 255};
    const std::uint8_t alphas[] = {255, 128, 0};
    const Picture picture = painted([&](std::uint32_t x, std::uint32_t y) {
        return std::pair{reds[x % 3], alphas[y % 3]};
    });
    const Picture result = remove_background(model("red"), picture);

    const struct {
        std::uint32_t x, y;
        std::uint8_t alpha;
    } cases[] = {
        {2, 0, 255},                  // mask 255 leaves alpha unchanged
        {2, 1, 128},     {1, 0, 128}, // alpha 255, mask 128
        {1, 1, 64},                   // alpha 128, mask 128
        {0, 0, 0},                    // mask 0 clears an opaque pixel
        {2, 2, 0},                    // a transparent pixel stays transparent
        {317, 316, 128}, {319, 319, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alpha(result, c.x, c.y), c.alpha) << c.x << "," << c.y;
    EXPECT_EQ(result.row<std::uint8_t>(5)[5 * 4], 255); // red untouched where alpha changed
}

TEST_F(BackgroundRemovalTest, TheMaskIsSqueezedAndEnlargedWithTheTriangleFilter)
{
    // The "red" network's mask is the squeezed red channel stretched to 0 … 255; ImageMagick
    // makes the same mask from the same file with its own resizer, and the two agree
    // within rounding, sharp edges included.
    const fs::path file = magick({"-size",
                                  "400x300",
                                  "xc:black",
                                  "-fill",
                                  "red",
                                  "-draw",
                                  "rectangle 50,50 150,250",
                                  "-fill",
                                  "rgb(128,0,0)",
                                  "-draw",
                                  "circle 300,150 300,80",
                                  "-fill",
                                  "rgb(200,0,0)",
                                  "-draw",
                                  "line 0,299 399,0",
                                  "-depth",
                                  "8",
                                  "-define",
                                  "png:color-type=2",
                                  (*files / "shapes.png").string()});
    const fs::path expected_file =
        magick({file.string(), "-channel", "R", "-separate", "+channel", "-filter", "Triangle", "-resize", "320x320!",
                "-auto-level", "-filter", "Triangle", "-resize", "400x300!", "-depth", "8", "-define",
                "png:color-type=0", (*files / "shapes_mask.png").string()});
    const Picture expected = load_picture_file(expected_file, {}).picture;
    ASSERT_EQ(expected.layout, PixelLayout::Grey8);

    const Picture result = remove_background(model("red"), load_picture_file(file, {}).picture);
    ASSERT_EQ(result.width, 400U);
    ASSERT_EQ(result.height, 300U);
    int worst = 0;
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 400; ++x)
            worst = std::max(worst, std::abs(int{alpha(result, x, y)} - int{expected.row<std::uint8_t>(y)[x]}));
    EXPECT_LE(worst, 2);
}

TEST_F(BackgroundRemovalTest, ADimPictureIsScaledByItsBrightestSample)
{
    // Red 0, 40, 60 and 100 with 100 the brightest: divided by 100 rather than by 255,
    // the two lower values fall below the network's red mean and the two upper above it.
    const std::uint8_t reds[] = {0, 40, 60, 100};
    const Picture picture = painted([&](std::uint32_t x, std::uint32_t) {
        return std::pair{reds[x / 80], std::uint8_t{255}};
    });
    const Picture result = remove_background(model("red_relu"), picture);
    EXPECT_EQ(alpha(result, 10, 10), 0);
    EXPECT_EQ(alpha(result, 100, 10), 0);
    EXPECT_EQ(alpha(result, 200, 10), 57); // 255 × (0.6 − 0.485) / (1 − 0.485)
    EXPECT_EQ(alpha(result, 300, 10), 255);
}

TEST_F(BackgroundRemovalTest, AFlatPredictionClearsEverything)
{
    const Picture result = remove_background(model("flat"), disc("flat.png"));
    ASSERT_EQ(result.layout, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < result.height; ++y)
        for (std::uint32_t x = 0; x < result.width; ++x)
            ASSERT_EQ(alpha(result, x, y), 0) << x << "," << y;
}

TEST_F(BackgroundRemovalTest, AnOutputOfTheWrongSizeIsRefused)
{
    const Picture picture = disc("wrong.png");
    EXPECT_EQ(error_text([&] { remove_background(model("wrong_count"), picture); }),
              "background removal failed: unexpected model output");
}

} // namespace
} // namespace ruvo
