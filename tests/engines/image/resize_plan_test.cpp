/*
 * Checks the arithmetic that settles sizes before any pixel is resampled. plan_resize turns a
 * request, a picture size and an output format into a plan, and planned_size tells what that plan
 * makes of the picture; expect_plans runs tables of cases through both. The tests below those take
 * the rules for fitting inside a box and for covering one, and last the factor by which a picture
 * may be decoded smaller. No pictures are needed, only sizes, so limits and overflow can be tried
 * at no cost.
 */
#include "engines/image/resize_plan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <ostream>

namespace ruvo
{

// Stands in ruvo and not in the unnamed namespace below, so that gtest finds it by
// argument-dependent lookup when it prints a failed comparison. The same holds for the plan's
// operator.
std::ostream& operator<<(std::ostream& out, PictureSize size)
{
    return out << size.width << " x " << size.height;
}

std::ostream& operator<<(std::ostream& out, const ResizePlan& plan)
{
    // Indexed by the enum's value, so the names must follow the order of ResizePlan::Kind. A new
    // kind needs its name here, or the lookup runs past the end of the array.
    constexpr const char* kKinds[] = {"Keep", "Contain", "Stretch", "Cover"};
    return out << kKinds[static_cast<int>(plan.kind)] << " (" << plan.box << ")";
}

namespace
{

using Kind = ResizePlan::Kind;
// As a side of a box it means that this side sets no limit.
constexpr std::uint32_t kUnlimited = kUnlimitedSide;

// One row of the tables. Plan and result are both given because different plans can lead to the
// same size; a plan written as {} is Keep.
struct PlanCase {
    const char* name;
    Resize resize;
    PictureSize picture;
    ImageFormat format;
    ResizePlan plan;
    PictureSize result; // the size of the picture the plan produces
};

ResizeExact exact(std::uint32_t width, std::uint32_t height, Fit fit)
{
    return {width, height, fit};
}

// The size is worked out from the plan that came back, not from the expected one, so a wrong plan
// often shows up as two failures. Both checks let the loop go on to the remaining cases.
void expect_plans(const std::vector<PlanCase>& cases)
{
    for (const PlanCase& c : cases) {
        const ResizePlan plan = plan_resize(c.resize, c.picture, c.format);
        EXPECT_EQ(plan, c.plan) << c.name;
        EXPECT_EQ(planned_size(plan, c.picture), c.result) << c.name;
    }
}

TEST(PlanResize, EachRequestGivesItsPlan)
{
    const auto png = ImageFormat::Png;
    // Sides are rounded one by one, halves upwards, and never fall below one: 33.3 % of 100 × 10
    // is 33 × 3, and 1 % of 49 is 0.49, which becomes 1. Only a percentage of 100 gives Keep; 50 %
    // of a single pixel is still a Stretch, to the same size. A max request gives Keep when the
    // picture already fits, whereas an exact contain enlarges it.
    expect_plans({
        {"none", ResizeNone{}, {100, 50}, png, {}, {100, 50}},
        {"percent 100 keeps", ResizePercent{100}, {4000, 3000}, png, {}, {4000, 3000}},
        {"percent 50, 1.5 rounds up", ResizePercent{50}, {3, 3}, png, {Kind::Stretch, {2, 2}}, {2, 2}},
        {"percent 150, 4.5 rounds up", ResizePercent{150}, {3, 3}, png, {Kind::Stretch, {5, 5}}, {5, 5}},
        {"percent 1 of 10", ResizePercent{1}, {10, 10}, png, {Kind::Stretch, {1, 1}}, {1, 1}},
        {"percent 1 of 49, zero becomes one", ResizePercent{1}, {49, 49}, png, {Kind::Stretch, {1, 1}}, {1, 1}},
        {"percent 50 of one pixel", ResizePercent{50}, {1, 1}, png, {Kind::Stretch, {1, 1}}, {1, 1}},
        {"percent 50 of 1024 x 512", ResizePercent{50}, {1024, 512}, png, {Kind::Stretch, {512, 256}}, {512, 256}},
        {"percent 33.3 rounds each side", ResizePercent{33.3F}, {100, 10}, png, {Kind::Stretch, {33, 3}}, {33, 3}},
        {"max keeps a smaller picture", ResizeMax{1600, 1600}, {1200, 800}, png, {}, {1200, 800}},
        {"max keeps an equal picture", ResizeMax{1200, 800}, {1200, 800}, png, {}, {1200, 800}},
        {"max shrinks", ResizeMax{1600, 1600}, {3200, 1600}, png, {Kind::Contain, {1600, 1600}}, {1600, 800}},
        {"max width only",
         ResizeMax{800, std::nullopt},
         {1000, 3000},
         png,
         {Kind::Contain, {800, kUnlimited}},
         {800, 2400}},
        {"max height only",
         ResizeMax{std::nullopt, 300},
         {1000, 3000},
         png,
         {Kind::Contain, {kUnlimited, 300}},
         {100, 300}},
        {"max never enlarges", ResizeMax{std::nullopt, 100}, {50, 50}, png, {}, {50, 50}},
        {"exact contain", exact(100, 100, Fit::Contain), {400, 200}, png, {Kind::Contain, {100, 100}}, {100, 50}},
        {"exact contain enlarges",
         exact(800, 800, Fit::Contain),
         {200, 100},
         png,
         {Kind::Contain, {800, 800}},
         {800, 400}},
        {"exact cover", exact(100, 100, Fit::Cover), {400, 200}, png, {Kind::Cover, {100, 100}}, {100, 100}},
        {"exact stretch", exact(100, 100, Fit::Stretch), {400, 200}, png, {Kind::Stretch, {100, 100}}, {100, 100}},
    });
}

// A percentage stops at 20000 a side and 100 million pixels, with one factor for both
// sides so the picture keeps its shape.
TEST(PlanResize, PercentStaysWithinTheLimitsAndKeepsTheShape)
{
    const auto png = ImageFormat::Png;
    // Once a limit applies, both sides take the reduced factor and are rounded down. 4000 × 3000
    // at 1000 % would be 1200 million pixels, so the factor drops from 10 to √(100/12) ≈ 2.887 and
    // gives 11547 × 8660. For 3000 × 1 the side limit makes it 20000 / 3000 ≈ 6.67, and the height
    // becomes 6, not 7. The limits also hold for a shrink: 90 % of 15000 × 15000 is 182 million
    // pixels.
    expect_plans({
        {"pixel limit", ResizePercent{1000}, {4000, 3000}, png, {Kind::Stretch, {11547, 8660}}, {11547, 8660}},
        {"exactly the pixel limit",
         ResizePercent{200},
         {5000, 5000},
         png,
         {Kind::Stretch, {10000, 10000}},
         {10000, 10000}},
        {"one pixel past the limit",
         ResizePercent{200},
         {5001, 5000},
         png,
         {Kind::Stretch, {10000, 9999}},
         {10000, 9999}},
        {"side limit", ResizePercent{1000}, {3000, 1}, png, {Kind::Stretch, {20000, 6}}, {20000, 6}},
        {"side limit, tall", ResizePercent{700}, {1, 3000}, png, {Kind::Stretch, {6, 20000}}, {6, 20000}},
        {"a shrink of a huge picture",
         ResizePercent{90},
         {15000, 15000},
         png,
         {Kind::Stretch, {10000, 10000}},
         {10000, 10000}},
        {"an infinite percentage",
         ResizePercent{std::numeric_limits<float>::infinity()},
         {4, 1},
         png,
         {Kind::Stretch, {20000, 5000}},
         {20000, 5000}},
    });
    for (const PictureSize picture : {PictureSize{4000, 3000}, PictureSize{19999, 7}, PictureSize{333, 777},
                                      PictureSize{20000, 20000}, PictureSize{1, 1}}) {
        // Leaves out 100, which would give Keep and have no box to check.
        for (const float percent : {1.0F, 37.5F, 250.0F, 1000.0F}) {
            const ResizePlan plan = plan_resize(ResizePercent{percent}, picture, png);
            ASSERT_EQ(plan.kind, Kind::Stretch);
            EXPECT_LE(plan.box.width, kMaxResizeSide);
            EXPECT_LE(plan.box.height, kMaxResizeSide);
            // Multiplied in 64 bits, so that a box far too large cannot wrap round to a small
            // product and pass.
            EXPECT_LE(std::uint64_t{plan.box.width} * plan.box.height, kMaxPercentPixels);
            // Same shape within the rounding of one pixel per side.
            const double asked = static_cast<double>(picture.width) / picture.height;
            // One pixel more or less on a side changes the ratio by about 1/width or 1/height,
            // hence the tolerance. It has to be wide for thin pictures: 19999 × 7 at 1 % becomes
            // 200 × 1, a ratio of 200 where 2857 was asked, with 2871 allowed.
            EXPECT_NEAR(static_cast<double>(plan.box.width) / plan.box.height, asked,
                        asked * (1.0 / plan.box.width + 1.0 / plan.box.height) + 1e-9)
                << percent << "% of " << picture;
        }
    }
}

// An icon holds at most 256 pixels a side; a request for an exact size keeps the shape it
// asked for, and a cover still cuts its box.
TEST(PlanResize, IconsAreCappedKeepingTheShape)
{
    const auto ico = ImageFormat::Ico;
    // A request that would keep a larger picture turns into a Contain of 256 × 256. For exact
    // cover and stretch the box itself is scaled until its long side is 256: 300 × 10 becomes 256
    // × 8.53, rounded to 9, and the short side of 20000 × 1 is held at one pixel.
    expect_plans({
        {"none", ResizeNone{}, {1024, 512}, ico, {Kind::Contain, {256, 256}}, {256, 128}},
        {"small picture stays", ResizeNone{}, {200, 200}, ico, {}, {200, 200}},
        {"exactly 256 stays", ResizeNone{}, {256, 100}, ico, {}, {256, 100}},
        {"percent 100", ResizePercent{100}, {1024, 512}, ico, {Kind::Contain, {256, 256}}, {256, 128}},
        {"percent 50", ResizePercent{50}, {1024, 512}, ico, {Kind::Stretch, {256, 128}}, {256, 128}},
        {"percent within the cap", ResizePercent{25}, {1024, 512}, ico, {Kind::Stretch, {256, 128}}, {256, 128}},
        {"max", ResizeMax{1000, 1000}, {800, 600}, ico, {Kind::Contain, {256, 256}}, {256, 192}},
        {"max shrinking past the cap", ResizeMax{500, 500}, {1000, 250}, ico, {Kind::Contain, {256, 256}}, {256, 64}},
        {"exact contain", exact(512, 512, Fit::Contain), {1000, 500}, ico, {Kind::Contain, {256, 256}}, {256, 128}},
        {"exact cover", exact(512, 512, Fit::Cover), {1000, 500}, ico, {Kind::Cover, {256, 256}}, {256, 256}},
        {"exact cover of a thin box", exact(300, 10, Fit::Cover), {100, 100}, ico, {Kind::Cover, {256, 9}}, {256, 9}},
        {"exact stretch", exact(1000, 500, Fit::Stretch), {300, 300}, ico, {Kind::Stretch, {256, 128}}, {256, 128}},
        {"exact stretch at the cap",
         exact(256, 256, Fit::Stretch),
         {1000, 10},
         ico,
         {Kind::Stretch, {256, 256}},
         {256, 256}},
        {"exact stretch of one long side",
         exact(20000, 1, Fit::Stretch),
         {10, 10},
         ico,
         {Kind::Stretch, {256, 1}},
         {256, 1}},
    });
}

TEST(ContainedSize, ScalesByTheTighterSide)
{
    struct Case {
        PictureSize box;
        PictureSize picture;
        PictureSize result;
    };
    // The smaller of the two factors wins: 400 × 200 in 100 × 100 has 0.25 and 0.5, so 0.25 gives
    // 100 × 50. An unlimited side is never the smaller one here, which leaves the decision to the
    // other.
    const std::vector<Case> cases{
        {{100, 100}, {400, 200}, {100, 50}},
        {{100, 100}, {200, 400}, {50, 100}},
        {{800, 800}, {200, 100}, {800, 400}},
        {{1200, 800}, {1200, 800}, {1200, 800}}, // the same size: no resampling needed
        {{800, kUnlimited}, {1000, 3000}, {800, 2400}},
        {{1, 1}, {20000, 3}, {1, 1}}, // a side rounding to zero becomes one
        {{3, 3}, {2, 1}, {3, 2}},     // 1.5 rounds away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(contained_size(c.box, c.picture), c.result) << c.box << " on " << c.picture;
}

TEST(CoverGeometry, ScalesOverTheBoxAndCutsItsMiddle)
{
    struct Case {
        PictureSize box;
        PictureSize picture;
        // In order: the size after scaling, the left and top of the cut in that scaled picture,
        // and the size of the cut.
        CoverGeometry result;
    };
    // Here the larger factor wins: 400 × 200 over 100 × 100 scales by 0.5 to 200 × 100, and the
    // surplus of 100 columns is halved to start at 50. In the last case a factor of 20000 would
    // make the height 6000 million; held at 4294967295, it leaves a factor of about 14316.6, so
    // the width is 14317 and the cut narrows with it.
    const std::vector<Case> cases{
        {{100, 100}, {400, 200}, {{200, 100}, 50, 0, {100, 100}}},
        {{100, 100}, {200, 400}, {{100, 200}, 0, 50, {100, 100}}},
        {{100, 50}, {100, 50}, {{100, 50}, 0, 0, {100, 50}}},
        {{3, 2}, {4, 4}, {{3, 3}, 0, 0, {3, 2}}},        // odd surplus: the integer half
        {{10, 10}, {3, 1}, {{30, 10}, 10, 0, {10, 10}}}, // enlarges
        // Scaling the long side past 32 bits saturates it; the cut stays inside the picture.
        {{20000, 1}, {1, 300000}, {{14317, kUnlimited}, 0, 2147483647, {14317, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cover_geometry(c.box, c.picture), c.result) << c.box << " on " << c.picture;
}

// A picture is decoded smaller only by a factor that leaves at least twice the result's
// sides, and only for a whole picture fitted or stretched.
TEST(PlanDecodeShrink, LeavesTwiceTheResultForTheFilter)
{
    const auto with = [](nlohmann::json options) { return parse_image_options(options); };
    const nlohmann::json max1600 = {{"mode", "max"}, {"width", 1600}};
    const struct {
        const char* what;
        ImageOptions options;
        PictureSize upright;
        // The factor and the size the resize then gives; a factor of 1 with an empty size means a
        // full decode.
        DecodeShrink shrink;
    } cases[] = {
        {"12000 × 8000 at most 1600 wide: 6000 ≥ 3200, 3000 < 3200",
         with({{"format", "jpg"}, {"resize", max1600}}),
         {12000, 8000},
         {2, {1600, 1067}}},
        {"16000 × 8000 at most 1600 wide: 4000 ≥ 3200",
         with({{"format", "jpg"}, {"resize", max1600}}),
         {16000, 8000},
         {4, {1600, 800}}},
        {"a tenth",
         with({{"format", "webp"}, {"resize", {{"mode", "percent"}, {"percent", 10}}}}),
         {8000, 8000},
         {4, {800, 800}}},
        {"stretched flat: the tall side limits",
         with({{"format", "png"},
               {"resize", {{"mode", "exact"}, {"width", 100}, {"height", 1000}, {"fit", "stretch"}}}}),
         {8000, 8000},
         {4, {100, 1000}}},
        {"only halved", with({{"format", "jpg"}, {"resize", max1600}}), {3300, 2000}, {1, {}}},
        {"no resize", with({{"format", "jpg"}}), {12000, 8000}, {1, {}}},
        {"a crop",
         with({{"format", "jpg"}, {"resize", max1600}, {"crop", {{"x", 0}, {"y", 0}, {"w", 0.5}, {"h", 1}}}}),
         {12000, 8000},
         {1, {}}},
        {"a cover",
         with({{"format", "jpg"}, {"resize", {{"mode", "exact"}, {"width", 100}, {"height", 100}, {"fit", "cover"}}}}),
         {12000, 8000},
         {1, {}}},
    };
    // Factors go up by doubling: 12000 / 3 = 4000 would still reach 3200, yet the first case
    // expects 2. For the flat stretch, 8000 / 4 = 2000 is just twice the height of 1000, while the
    // width of 100 would have allowed far more.
    for (const auto& c : cases)
        EXPECT_EQ(plan_decode_shrink(c.options, c.upright), c.shrink) << c.what;
}

} // namespace
} // namespace ruvo
