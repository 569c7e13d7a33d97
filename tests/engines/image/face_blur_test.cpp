// Face blurring: the detector's prior table, the decoding of its outputs (threshold, order,
// suppression), the padded regions, and whole runs with a generated detector whose
// detections are planted at known priors.
#include "engines/image/face_blur.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "picture/convert.h"
#include "support/scratch_dir.h"
#include "support/test_models.h"

namespace ruvo
{
namespace
{

using ::testing::ElementsAre;
using ::testing::FloatNear;

// ---- prior table ----

TEST(FacePriorsTest, TheTableHoldsEveryStrideRowByRowAndClampsCentresAndSizes)
{
    const std::vector<FacePrior> priors = face_priors();
    ASSERT_EQ(priors.size(), 4420U);
    const float tolerance = 1e-4F;
    // Stride 8, cell (0, 0), size 10.
    EXPECT_THAT(priors[0], ElementsAre(FloatNear(0.0125F, tolerance), FloatNear(0.016667F, tolerance),
                                       FloatNear(0.03125F, tolerance), FloatNear(0.041667F, tolerance)));
    // Stride 8, cell (1, 0): the third size of the cell before comes first.
    EXPECT_THAT(priors[3], ElementsAre(FloatNear(0.0375F, tolerance), FloatNear(0.016667F, tolerance),
                                       FloatNear(0.03125F, tolerance), FloatNear(0.041667F, tolerance)));
    // Stride 16 starts after 40 × 30 × 3 priors with its cell (0, 0), size 32.
    EXPECT_THAT(priors[3600], ElementsAre(FloatNear(0.025F, tolerance), FloatNear(0.033333F, tolerance),
                                          FloatNear(0.1F, tolerance), FloatNear(0.133333F, tolerance)));
    // Stride 32's last row (y = 7 of 7.5 rows) is centred on the bottom edge exactly.
    EXPECT_EQ(priors[4200 + 7 * 10 * 2][1], 1.0F);
    EXPECT_FLOAT_EQ(priors[4200 + 7 * 10 * 2][0], 0.05F);
    // Stride 64's rows, 3.75 of them to the input's height.
    const float row_centres[] = {0.133333F, 0.4F, 0.666667F, 0.933333F};
    for (int y = 0; y < 4; ++y)
        EXPECT_NEAR(priors[4360 + static_cast<std::size_t>(y) * 15][1], row_centres[y], tolerance) << y;
    // The 256-pixel size is taller than the input: its height clamps to 1.
    EXPECT_FLOAT_EQ(priors[4362][2], 0.8F);
    EXPECT_EQ(priors[4362][3], 1.0F);
    EXPECT_THAT(priors[4419], ElementsAre(FloatNear(0.9F, tolerance), FloatNear(0.933333F, tolerance),
                                          FloatNear(0.8F, tolerance), 1.0F));
}

// ---- decoding ----

// Logit pairs whose face probability lands exactly on the threshold, and one float step under.
constexpr float kLogitAtThreshold = -0.405465156F;
constexpr float kLogitUnderThreshold = -0.405465066F;

struct Planted {
    FacePrior prior;
    float background_logit;
    float face_logit = 0;
};

struct Decoded {
    std::vector<FaceBox> boxes;
    std::vector<float> lefts() const
    {
        std::vector<float> out;
        for (const FaceBox& box : boxes)
            out.push_back(box.left);
        return out;
    }
};

// Decodes planted priors with zero offsets, so every box is its prior.
Decoded decode(const std::vector<Planted>& planted)
{
    std::vector<FacePrior> priors;
    std::vector<float> scores;
    for (const Planted& p : planted) {
        priors.push_back(p.prior);
        scores.push_back(p.background_logit);
        scores.push_back(p.face_logit);
    }
    return {decode_faces(priors, scores, std::vector<float>(4 * priors.size(), 0.0F))};
}

TEST(DecodeFacesTest, KeepsScoresFromTheThresholdUp)
{
    const struct {
        float background_logit;
        bool kept;
    } cases[] = {{kLogitAtThreshold, true}, {kLogitUnderThreshold, false}, {-5, true}, {0, false}, {5, false}};
    for (const auto& c : cases) {
        const Decoded decoded = decode({{{0.5F, 0.5F, 0.2F, 0.2F}, c.background_logit}});
        EXPECT_EQ(decoded.boxes.size(), c.kept ? 1U : 0U) << c.background_logit;
    }
    EXPECT_EQ(decode({{{0.5F, 0.5F, 0.2F, 0.2F}, kLogitAtThreshold}}).boxes.at(0).score, 0.6F);
}

TEST(DecodeFacesTest, BestScoresComeFirstAndEqualScoresKeepThePriorOrder)
{
    // Boxes far apart, named by their left edges 0, 0.25, 0.5, 0.75.
    const auto at = [](float left) { return FacePrior{left + 0.05F, 0.5F, 0.1F, 0.1F}; };
    const Decoded decoded = decode({{at(0.0F), -2}, {at(0.25F), -3}, {at(0.5F), -2}, {at(0.75F), -3}});
    const std::vector<float> lefts = decoded.lefts();
    ASSERT_EQ(lefts.size(), 4U);
    EXPECT_NEAR(lefts[0], 0.25F, 1e-6F);
    EXPECT_NEAR(lefts[1], 0.75F, 1e-6F);
    EXPECT_NEAR(lefts[2], 0.0F, 1e-6F);
    EXPECT_NEAR(lefts[3], 0.5F, 1e-6F);
}

TEST(DecodeFacesTest, ManyEqualScoresStayInPriorOrder)
{
    // Enough candidates that a sort which is not stable would shuffle them: 40 small boxes
    // side by side, every third scoring higher.
    std::vector<Planted> planted;
    std::vector<float> expected_high, expected_low;
    for (int i = 0; i < 40; ++i) {
        const float left = 0.025F * static_cast<float>(i);
        const bool high = i % 3 == 0;
        planted.push_back({{left + 0.005F, 0.5F, 0.01F, 0.01F}, high ? -4.0F : -2.0F});
        (high ? expected_high : expected_low).push_back(left);
    }
    std::vector<float> expected = expected_high;
    expected.insert(expected.end(), expected_low.begin(), expected_low.end());
    const std::vector<float> lefts = decode(planted).lefts();
    ASSERT_EQ(lefts.size(), expected.size());
    for (std::size_t i = 0; i < lefts.size(); ++i)
        EXPECT_NEAR(lefts[i], expected[i], 1e-6F) << i;
}

TEST(DecodeFacesTest, SuppressesABoxOverlappingABetterOneByThreeTenthsOrMore)
{
    // The better box is the unit square. The other spans 0.625 to 1.25 across: intersection
    // 0.375 over union 1.25 is 0.3 exactly, in binary fractions that float holds exactly.
    const FacePrior unit{0.5F, 0.5F, 1.0F, 1.0F};
    const FacePrior at_three_tenths{0.9375F, 0.5F, 0.625F, 1.0F};
    // Width 0.6681: intersection 0.375 over union 1.2931, an overlap of 0.29.
    const FacePrior at_twenty_nine{0.625F + 0.6681F / 2, 0.5F, 0.6681F, 1.0F};
    const FacePrior far_away{5.0F, 5.0F, 1.0F, 1.0F};
    const struct {
        const char* name;
        std::vector<Planted> planted;
        std::size_t kept;
    } cases[] = {
        {"overlap 0.3 dropped", {{unit, -3}, {at_three_tenths, -2}}, 1},
        {"overlap 0.29 kept", {{unit, -3}, {at_twenty_nine, -2}}, 2},
        // The lower-scored box is the one dropped, whatever the prior order.
        {"better box later", {{at_three_tenths, -2}, {unit, -3}}, 1},
        // Compared with every kept box, not just the first.
        {"overlaps the second kept", {{far_away, -4}, {unit, -3}, {at_three_tenths, -2}}, 2},
    };
    for (const auto& c : cases) {
        const Decoded decoded = decode(c.planted);
        ASSERT_EQ(decoded.boxes.size(), c.kept) << c.name;
        // The best-scored box always survives.
        EXPECT_FLOAT_EQ(decoded.boxes[0].right - decoded.boxes[0].left, 1.0F) << c.name;
    }
}

TEST(DecodeFacesTest, OffsetsMoveAndScaleThePriorWithoutClamping)
{
    const std::vector<FacePrior> priors{{0.9F, 0.5F, 0.4F, 0.2F}};
    // Centre x moves by 2 × 0.1 × 0.4; width grows by exp(5 × 0.2) = e.
    const std::vector<FaceBox> boxes = decode_faces(priors, {0, 5}, {2, -1, 5, 0});
    ASSERT_EQ(boxes.size(), 1U);
    const float width = 0.4F * std::exp(1.0F);
    EXPECT_NEAR(boxes[0].left, 0.98F - width / 2, 1e-6F);
    EXPECT_NEAR(boxes[0].right, 0.98F + width / 2, 1e-6F);
    EXPECT_GT(boxes[0].right, 1.0F);
    EXPECT_NEAR(boxes[0].top, 0.48F - 0.1F, 1e-6F);
    EXPECT_NEAR(boxes[0].bottom, 0.48F + 0.1F, 1e-6F);
}

TEST(DecodeFacesTest, OutputsOfTheWrongLengthAreRefused)
{
    const std::vector<FacePrior> priors(3, FacePrior{0.5F, 0.5F, 0.1F, 0.1F});
    const struct {
        std::size_t scores, offsets;
    } cases[] = {{5, 12}, {7, 12}, {6, 11}, {6, 13}, {0, 0}};
    for (const auto& c : cases) {
        try {
            decode_faces(priors, std::vector<float>(c.scores), std::vector<float>(c.offsets));
            ADD_FAILURE() << c.scores << " " << c.offsets << " accepted";
        } catch (const EngineError& error) {
            EXPECT_STREQ(error.what(), "face blurring failed: unexpected model output");
        }
    }
}

// ---- regions ----

TEST(FaceRegionTest, PadsTheBoxAndCutsItAtThePicturesEdges)
{
    constexpr float kHuge = 1e12F;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        FaceBox box;
        std::optional<FaceRegion> region;
    } cases[] = {
        // 0.2 × 0.25 of 200 × 100: pad 0.15 × 0.25 of each side's fraction.
        {"inside", {1, 0.4F, 0.25F, 0.6F, 0.5F}, FaceRegion{72, 21, 127, 53}},
        {"top left corner", {1, -0.1F, -0.2F, 0.11F, 0.22F}, FaceRegion{0, 0, 34, 28}},
        {"bottom right corner", {1, 0.9033F, 0.803F, 1.1F, 1.2F}, FaceRegion{168, 74, 200, 100}},
        {"larger than the picture", {1, -1, -1, 2, 2}, FaceRegion{0, 0, 200, 100}},
        // The margin comes from the longer side, so only a tiny box ends up this thin.
        {"two by two pixels", {1, 0.5F, 0.5F, 0.51F, 0.52F}, FaceRegion{99, 49, 102, 52}},
        {"one pixel each way", {1, 0.5F, 0.5F, 0.504F, 0.504F}, std::nullopt},
        {"two wide, one high", {1, 0.5F, 0.5F, 0.508F, 0.508F}, std::nullopt},
        {"wholly right of the picture", {1, 1.5F, 0.2F, 1.7F, 0.8F}, std::nullopt},
        // The start saturates at the largest u32; stepping past it must not wrap to 0.
        {"far right of the picture", {1, kHuge, 0.2F, kHuge, 0.8F}, std::nullopt},
        {"upside down", {1, 0.6F, 0.5F, 0.4F, 0.25F}, std::nullopt},
        // A NaN coordinate gives way to the picture's edge rather than to garbage.
        {"not a number", {1, nan, nan, nan, nan}, FaceRegion{0, 0, 200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(face_region(c.box, 200, 100), c.region) << c.name;
}

TEST(FaceRegionTest, TheBlurGrowsWithTheRegionsLongerSideFromAFloorOfSixPixels)
{
    const struct {
        std::uint32_t width, height;
        float sigma;
    } cases[] = {{48, 60, 7.5F}, {60, 48, 7.5F}, {30, 30, 6.0F}, {48, 48, 6.0F}, {2, 2, 6.0F}, {400, 10, 50.0F}};
    for (const auto& c : cases)
        EXPECT_EQ(face_blur_sigma(c.width, c.height), c.sigma) << c.width << " × " << c.height;
}

// ---- whole runs with a generated detector ----

// Stride-64 priors of size 128 (0.4 × 0.5333 of the input), by cell: index 4360 + (5y + x) × 3.
constexpr int kCell11 = 4378; // centre (0.3, 0.4)
constexpr int kCell21 = 4381; // centre (0.5, 0.4)
constexpr int kCell00 = 4360; // centre (0.1, 0.1333)
constexpr int kCell43 = 4417; // centre (0.9, 0.9333)

class BlurFacesTest : public ::testing::Test
{
  protected:
    static inline ruvo::testing::ScratchDir* dir = nullptr;

    static void SetUpTestSuite() { dir = new ruvo::testing::ScratchDir(); }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // A detector whose outputs hold the given planted detections (see face_detector.py).
    static FaceDetector detector(const std::string& detections, const std::string& kind = "faces")
    {
        static int count = 0;
        const auto file = ruvo::testing::generate_model("face_detector.py", {kind, detections},
                                                        *dir / ("faces" + std::to_string(++count) + ".onnx"));
        return FaceDetector{face_priors(), OnnxModel::load(file, kFaceModelInput, kFaceBlurFailed)};
    }

    // Neighbouring pixels far apart in every channel, so any blur changes every pixel.
    static Picture checkered(std::uint32_t width, std::uint32_t height)
    {
        Picture picture = Picture::blank(width, height, PixelLayout::Rgb8);
        for (std::uint32_t y = 0; y < height; ++y) {
            auto row = picture.row<std::uint8_t>(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                const bool light = (x + y) % 2 == 0;
                row[x * 3] = light ? 250 : 10;
                row[x * 3 + 1] = light ? 20 : 230;
                row[x * 3 + 2] = static_cast<std::uint8_t>(light ? 200 + x % 50 : y % 50);
            }
        }
        return picture;
    }

    // Which pixels of the blurred picture differ from the original (converted to RGBA).
    static std::vector<bool> changed(const Picture& original, const Picture& blurred)
    {
        EXPECT_EQ(blurred.layout, PixelLayout::Rgba8);
        const Picture before = convert_picture(original, PixelLayout::Rgba8);
        std::vector<bool> out(std::size_t{before.width} * before.height);
        const auto a = before.data<std::uint8_t>();
        const auto b = blurred.data<std::uint8_t>();
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = !std::equal(a.begin() + 4 * i, a.begin() + 4 * i + 4, b.begin() + 4 * i);
        return out;
    }

    // Checks that exactly the pixels of the regions changed.
    static void expect_changed_exactly(const Picture& original, const Picture& blurred,
                                       const std::vector<FaceRegion>& regions)
    {
        const std::vector<bool> diff = changed(original, blurred);
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < original.height; ++y) {
            for (std::uint32_t x = 0; x < original.width; ++x) {
                bool inside = false;
                for (const FaceRegion& r : regions)
                    inside = inside || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
                if (diff[std::size_t{y} * original.width + x] != inside && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (inside ? "unchanged" : "changed");
            }
        }
        EXPECT_EQ(wrong, 0U);
    }
};

TEST_F(BlurFacesTest, TwoFacesOverlappingByLessThanThreeTenthsAreBothBlurred)
{
    // Cell (1, 1) spans 0.1 to 0.5 across and 0.1333 to 0.6667 down. Cell (2, 1), moved
    // right by 0.504 × 0.1 × 0.4, overlaps it by 0.29; by 0.3845 × 0.1 × 0.4, by 0.30001.
    const std::string first = "[" + std::to_string(kCell11) + ", 0, 3, 0, 0, 0, 0]";
    const auto pair = [&](const char* dx) {
        return "[" + first + ", [" + std::to_string(kCell21) + ", 0, 2, " + dx + ", 0, 0, 0]]";
    };
    // On 320 × 240 the first region, padded by 0.08 of a side, is columns 6 to 184 and
    // rows 12 to 178; the second's columns are 76 to 255.
    const FaceRegion first_region{6, 12, 185, 179};
    const FaceRegion second_region{76, 12, 256, 179};
    const Picture picture = checkered(320, 240);

    FaceDetector both = detector(pair("0.504"));
    expect_changed_exactly(picture, blur_faces(both, picture), {first_region, second_region});

    FaceDetector one = detector(pair("0.3845"));
    expect_changed_exactly(picture, blur_faces(one, picture), {first_region});
}

TEST_F(BlurFacesTest, FacesAtThePicturesEdgesAreCutAtTheEdges)
{
    FaceDetector corners = detector("[[" + std::to_string(kCell00) + ", 0, 3, 0, 0, 0, 0], [" +
                                    std::to_string(kCell43) + ", 0, 3, 0, 0, 0, 0]]");
    // The top-left box reaches 0.3 + 0.08 across and 0.4 + 0.08 down; the bottom-right
    // one starts at 0.7 − 0.08 and 0.6667 − 0.08 and runs past the picture.
    const Picture picture = checkered(240, 90);
    const Picture blurred = blur_faces(corners, picture);
    ASSERT_EQ(blurred.width, 240U);
    ASSERT_EQ(blurred.height, 90U);
    expect_changed_exactly(picture, blurred, {{0, 0, 91, 43}, {148, 52, 240, 90}});
}

TEST_F(BlurFacesTest, AKeptFaceTooSmallToBlurStillGivesRgba)
{
    // Sizes shrunk by exp(−8): the padded box is a fraction of a pixel.
    FaceDetector tiny = detector("[[" + std::to_string(kCell11) + ", 0, 3, 0, 0, -40, -40]]");
    const Picture picture = checkered(320, 240);
    const Picture result = blur_faces(tiny, picture);
    expect_changed_exactly(picture, result, {});
}

TEST_F(BlurFacesTest, APictureWithoutFacesComesBackInItsOwnLayout)
{
    FaceDetector none = detector("[]");
    // A face scoring under the threshold is no face either.
    FaceDetector weak = detector("[[" + std::to_string(kCell11) + ", 0, -0.5, 0, 0, 0, 0]]");
    Picture deep = Picture::blank(30, 20, PixelLayout::Grey16);
    deep.data<std::uint16_t>()[7] = 40000;
    for (FaceDetector* faces : {&none, &weak}) {
        for (const Picture& picture : {checkered(64, 48), deep}) {
            const Picture result = blur_faces(*faces, picture);
            EXPECT_EQ(result.layout, picture.layout);
            EXPECT_EQ(result.width, picture.width);
            EXPECT_EQ(result.height, picture.height);
            EXPECT_EQ(result.samples, picture.samples);
        }
    }
}

TEST_F(BlurFacesTest, TheDetectorSeesRedFirstMappedAroundOneHundredTwentySeven)
{
    // The planted face's logit is −0.2 plus 100 × the red input: a red of 127 maps to 0
    // (a score of 0.45, no face) and 128 to 1/128 (a score of 0.64, a face). Green and blue
    // do not count, so a picture whose only colour is blue has no face.
    FaceDetector red = detector("[[" + std::to_string(kCell11) + ", 0, -0.2, 0, 0, 0, 0]]", "reads_red");
    const struct {
        std::uint8_t r, g, b;
        bool face;
    } cases[] = {
        {127, 127, 127, false}, {128, 128, 128, true}, {128, 0, 0, true}, {0, 0, 128, false}, {0, 255, 255, false}};
    for (const auto& c : cases) {
        Picture picture = Picture::blank(160, 120, PixelLayout::Rgb8);
        for (std::size_t i = 0; i < picture.data<std::uint8_t>().size(); i += 3) {
            picture.data<std::uint8_t>()[i] = c.r;
            picture.data<std::uint8_t>()[i + 1] = c.g;
            picture.data<std::uint8_t>()[i + 2] = c.b;
        }
        const Picture result = blur_faces(red, picture);
        EXPECT_EQ(result.layout, c.face ? PixelLayout::Rgba8 : PixelLayout::Rgb8)
            << int{c.r} << " " << int{c.g} << " " << int{c.b};
    }
}

TEST_F(BlurFacesTest, ADetectorWithTheWrongOutputsIsRefused)
{
    for (const char* kind : {"scores_only", "short_boxes"}) {
        FaceDetector faces = detector("[]", kind);
        try {
            blur_faces(faces, checkered(32, 24));
            ADD_FAILURE() << kind << " accepted";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Message) << kind;
            EXPECT_STREQ(error.what(), "face blurring failed: unexpected model output") << kind;
        }
    }
}

} // namespace
} // namespace ruvo
