// Upscaling through generated stand-ins of the 4× network: where each tile is cut, which
// pixels its window repeats, and what the result looks like next to ImageMagick's own
// enlargements of the same picture.
#include "engines/image/upscale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/error.h"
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
using ::testing::ElementsAreArray;

// The folder and the picture are static and made once for the whole suite, because generating them
// and loading models is slow. Tests may read fixture_ freely, but each writes its own files under
// other names in the shared folder.
class UpscaleTest : public ::testing::Test
{
  protected:
    // GoogleTest runs this once before the first test of the suite. The folder has to exist first,
    // since both commands write their output into it.
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<ruvo::testing::ScratchDir>();
        // A noisy colour picture with a noisy alpha (never quite clear, so that every
        // colour survives the file), with sides that are not multiples of the tile.
        const std::string alpha = magick({"-size", "300x193", "-seed", "8", "plasma:fractal", "-colorspace", "gray",
                                          "+level", "10%,100%", (*dir_ / "opacity.png").string()})
                                      .string();
        // The second input serves as a mask: with its own alpha switched off, CopyOpacity takes
        // the alpha of the result from the mask's grey values. The fixed seeds give the noise a
        // repeatable pattern.
        fixture_ = magick({"-size", "300x193", "-seed", "7", "plasma:fractal", alpha, "-alpha", "off", "-compose",
                           "CopyOpacity", "-composite", (*dir_ / "plasma.png").string()});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Each kind of model is generated once for all tests.
    static OnnxModel& model(const std::string& kind)
    {
        // A std::map never moves its elements, so a reference handed out earlier stays valid when
        // another kind is added later.
        static std::map<std::string, OnnxModel> models;
        auto found = models.find(kind);
        if (found == models.end()) {
            const fs::path file = generate_model("upscaler.py", {kind}, *dir_ / (kind + ".onnx"));
            // The entry is stored only after generating and loading have both succeeded; if either
            // throws, the map stays unchanged and the next test asking for this kind tries again.
            found = models.emplace(kind, OnnxModel::load(file, kUpscaleModelInput, kUpscaleFailed)).first;
        }
        return found->second;
    }

    static Picture load(const fs::path& file) { return load_picture_file(file, {}).picture; }

    static Picture enlarged_by_magick(const std::vector<std::string>& operations, const std::string& name)
    {
        // ImageMagick works through its arguments in order, so the source comes first, then the
        // operations, then the file to write.
        std::vector<std::string> args{fixture_.string()};
        args.insert(args.end(), operations.begin(), operations.end());
        args.push_back((*dir_ / name).string());
        return load(magick(args));
    }

    static inline std::unique_ptr<ruvo::testing::ScratchDir> dir_;
    static inline fs::path fixture_;
};

// One channel of an 8-bit picture as a flat list, for comparing pictures whole.
std::vector<int> channel(const Picture& picture, int c)
{
    const auto samples = picture.data<std::uint8_t>();
    const auto channels = static_cast<std::size_t>(picture.channels());
    std::vector<int> values;
    // Samples are interleaved, so one channel is every `channels`-th value starting at c: for the
    // alpha of an RGBA picture that is 3, 7, 11 and so on.
    for (std::size_t i = static_cast<std::size_t>(c); i < samples.size(); i += channels)
        values.push_back(samples[i]);
    return values;
}

// Compares only the length both lists share and gives 0 when one is empty. A difference in size
// does not show in the result, so tests check width and height separately.
int largest_difference(const std::vector<int>& a, const std::vector<int>& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(TileOriginsTest, TilesCoverTheAxisAndTheLastEndsAtTheEdge)
{
    // Tiles are 96 long and start every 96 pixels, except that the last is pulled back to end at
    // the edge. For 193 the origins are 0 and 96, then 193 − 96 = 97, which overlaps the second
    // tile almost wholly. An axis of 96 or less has the single origin 0, never a negative one.
    const struct {
        std::uint32_t length;
        std::vector<std::uint32_t> origins;
    } cases[] = {
        {1, {0}},
        {50, {0}},
        {96, {0}},
        {97, {0, 1}},
        {192, {0, 96}},
        {193, {0, 96, 97}},
        {300, {0, 96, 192, 204}},
        {2000, {0,    96,   192,  288,  384,  480,  576,  672,  768,  864, 960,
                1056, 1152, 1248, 1344, 1440, 1536, 1632, 1728, 1824, 1904}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(tile_origins(c.length), ElementsAreArray(c.origins)) << c.length;
}

TEST_F(UpscaleTest, TheNearestNetworkGivesImageMagicksPointEnlargementAndAnEnlargedAlpha)
{
    // 300 × 4 = 1200 and 193 × 4 = 772. Layout and size are asserted, not merely expected, because
    // the comparisons below index samples by channel and would mean little on another shape.
    const Picture result = upscale_image(model("nearest"), load(fixture_), 4);
    ASSERT_EQ(result.layout, PixelLayout::Rgba8);
    ASSERT_EQ(result.width, 1200U);
    ASSERT_EQ(result.height, 772U);

    // Repeating each pixel in a 4×4 block involves no arithmetic on the values, so the colours
    // must match exactly. Alpha is off here so that ImageMagick enlarges the colours without
    // regard to opacity.
    const Picture point = convert_picture(
        enlarged_by_magick({"-alpha", "off", "-filter", "point", "-resize", "400%"}, "point.png"), PixelLayout::Rgb8);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(channel(result, c), channel(point, c)) << "channel " << c;

    // The alpha does not go through the nearest network's blocks: it is compared with a bilinear
    // enlargement, which is ImageMagick's triangle filter. "extract" turns the alpha into a grey
    // picture, hence channel 0 on that side. One level of difference allows for rounding.
    const Picture bilinear = convert_picture(
        enlarged_by_magick({"-alpha", "extract", "-filter", "triangle", "-resize", "400%"}, "alpha.png"),
        PixelLayout::Grey8);
    EXPECT_LE(largest_difference(channel(result, 3), channel(bilinear, 0)), 1);
}

TEST_F(UpscaleTest, FactorTwoShrinksTheEnlargementWithLanczos)
{
    const Picture result = upscale_image(model("nearest"), load(fixture_), 2);
    ASSERT_EQ(result.layout, PixelLayout::Rgba8);
    ASSERT_EQ(result.width, 600U);
    ASSERT_EQ(result.height, 386U);

    // Builds the reference by the same two steps, a 4× enlargement and then a Lanczos reduction to
    // half. Interpolated values can round differently in two implementations, so two levels are
    // tolerated.
    const Picture lanczos = convert_picture(enlarged_by_magick({"-alpha", "off", "-filter", "point", "-resize", "400%",
                                                                "-filter", "Lanczos", "-resize", "50%"},
                                                               "lanczos.png"),
                                            PixelLayout::Rgb8);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(largest_difference(channel(result, c), channel(lanczos, c)), 2) << "channel " << c;
}

// Every output pixel of the neighbours model names the source pixel its window held
// there, so a window cut one pixel off, or edges filled with black, shows up at once.
TEST_F(UpscaleTest, EachTileSeesItsNeighboursAndTheRepeatedEdgeAroundIt)
{
    // The sizes cover several tiles on both axes, a picture smaller than one tile, and a width one
    // past a tile (origins 0 and 1) with a height of exactly one.
    for (const auto& size : {"300x193", "50x40", "97x96"}) {
        const Picture source = convert_picture(
            load(magick({"-size", size, "-seed", "3", "plasma:fractal", (*dir_ / "source.png").string()})),
            PixelLayout::Rgb8);
        const Picture result = upscale_image(model("neighbours"), source, 4);
        ASSERT_EQ(result.width, source.width * 4) << size;
        ASSERT_EQ(result.height, source.height * 4) << size;
        // Coordinates are signed because the left and top neighbours of pixel 0 are at −1;
        // clamping turns that into 0, which is the repeated edge the window should hold.
        const auto at = [&](std::int64_t x, std::int64_t y, int c) {
            x = std::clamp<std::int64_t>(x, 0, source.width - 1);
            y = std::clamp<std::int64_t>(y, 0, source.height - 1);
            return source.row<std::uint8_t>(static_cast<std::uint32_t>(y))[static_cast<std::size_t>(x) * 3 + c];
        };
        int wrong = 0;
        for (std::uint32_t y = 0; y < result.height; ++y) {
            for (std::uint32_t x = 0; x < result.width; ++x) {
                const auto pixel = result.row<std::uint8_t>(y).subspan(std::size_t{x} * 3, 3);
                const std::int64_t sx = x / 4;
                const std::int64_t sy = y / 4;
                // Red must come from the upper left neighbour, green from the lower right one and
                // blue from the pixel itself. Output (5, 0) belongs to source (1, 0), so red is
                // read at (0, −1), clamped to (0, 0), green at (2, 1) and blue at (1, 0).
                // Mismatches are counted, so a bad window gives one failure instead of thousands.
                wrong +=
                    pixel[0] != at(sx - 1, sy - 1, 0) || pixel[1] != at(sx + 1, sy + 1, 1) || pixel[2] != at(sx, sy, 2);
            }
        }
        EXPECT_EQ(wrong, 0) << size;
    }
}

TEST_F(UpscaleTest, EveryLayoutComesBackAsEightBitRgbOrRgbaByItsAlpha)
{
    const struct {
        PixelLayout layout;
        PixelLayout result;
    } cases[] = {
        {PixelLayout::Grey8, PixelLayout::Rgb8},  {PixelLayout::GreyAlpha8, PixelLayout::Rgba8},
        {PixelLayout::Rgb8, PixelLayout::Rgb8},   {PixelLayout::Rgba8, PixelLayout::Rgba8},
        {PixelLayout::Grey16, PixelLayout::Rgb8}, {PixelLayout::GreyAlpha16, PixelLayout::Rgba8},
        {PixelLayout::Rgb16, PixelLayout::Rgb8},  {PixelLayout::Rgba16, PixelLayout::Rgba8},
        {PixelLayout::RgbF32, PixelLayout::Rgb8}, {PixelLayout::RgbaF32, PixelLayout::Rgba8},
    };
    // An opaque mid grey: every channel of every layout holds it, and the alpha of the
    // layouts that have one says fully opaque.
    const Picture grey = load(magick({"-size", "7x5", "xc:rgb(128,128,128)", (*dir_ / "grey.png").string()}));
    // A flat picture looks the same after the model's shifts and after the reduction to factor 2,
    // so a sample that differs points to the conversion of the layout.
    for (const auto& c : cases) {
        const Picture result = upscale_image(model("neighbours"), convert_picture(grey, c.layout), 2);
        EXPECT_EQ(result.layout, c.result);
        EXPECT_EQ(result.width, 14U);
        EXPECT_EQ(result.height, 10U);
        const auto samples = result.data<std::uint8_t>();
        const std::size_t channels = static_cast<std::size_t>(result.channels());
        // With three channels i % 3 is never 3, so every sample must be 128; with four, each
        // fourth sample is the alpha and must be 255.
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], i % channels == 3 ? 255 : 128) << static_cast<int>(c.layout) << " sample " << i;
    }
}

TEST_F(UpscaleTest, OutputsBelowZeroAndAboveOneAreClamped)
{
    // The model stretches every value v to 4·v − 1.5: black goes below 0, white above 1.
    Picture picture = Picture::blank(3, 1, PixelLayout::Rgb8);
    const std::uint8_t values[] = {0, 0, 0, 102, 102, 102, 255, 255, 255};
    std::copy(std::begin(values), std::end(values), picture.data<std::uint8_t>().begin());
    const Picture result = upscale_image(model("contrast"), picture, 4);
    const auto row = result.row<std::uint8_t>(2);
    // Each source pixel covers four output columns, so columns 1, 5 and 9 lie inside pixels 0, 1
    // and 2. Black gives −1.5 and white 2.5, which must end at 0 and 255 instead of wrapping
    // round.
    EXPECT_EQ(row[1 * 3], 0);
    EXPECT_NEAR(row[5 * 3], 25.5, 1.0); // 102 / 255 = 0.4 becomes 0.1: in range, kept
    EXPECT_EQ(row[9 * 3], 255);
}

TEST_F(UpscaleTest, TheLongestSideIsLimitedTo2000Pixels)
{
    // The refusal comes before any model run: this model's output would fail otherwise.
    for (const auto& [width, height] : {std::pair{2001U, 10U}, std::pair{10U, 2001U}}) {
        // The limit applies to either side, and the message must name the longer one, 2001,
        // whichever way round the picture lies.
        try {
            upscale_image(model("not_enlarged"), Picture::blank(width, height, PixelLayout::Rgb8), 4);
            ADD_FAILURE() << "accepted " << width << "x" << height;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions);
            EXPECT_STREQ(error.what(), "Invalid options: pictures up to 2000 pixels on the longest side "
                                       "can be upscaled (this one is 2001); make it smaller first");
        }
    }
    // Exactly 2000 is still accepted. The last pixel's blue is marked because the neighbours model
    // returns blue from the pixel itself: output column 7999 / 4 = 1999, so 200 must arrive in the
    // far corner.
    Picture line = Picture::blank(2000, 1, PixelLayout::Rgb8);
    line.data<std::uint8_t>()[1999 * 3 + 2] = 200;
    const Picture result = upscale_image(model("neighbours"), line, 4);
    EXPECT_EQ(result.width, 8000U);
    EXPECT_EQ(result.height, 4U);
    EXPECT_EQ(result.row<std::uint8_t>(3)[7999 * 3 + 2], 200);
}

TEST_F(UpscaleTest, AnOutputSmallerThanTheTilesIsRefusedWithoutReadingPastIt)
{
    // Each kind breaks the expected output shape in its own way, and all must end in the same
    // message. A model that was accepted would give an empty error text and fail the comparison
    // too.
    for (const char* kind : {"not_enlarged", "only_wider", "only_taller", "one_channel", "flat"}) {
        EXPECT_EQ(error_text([&] { upscale_image(model(kind), Picture::blank(30, 20, PixelLayout::Rgb8), 4); }),
                  "upscaling failed: unexpected model output")
            << kind;
    }
}

} // namespace
} // namespace ruvo
