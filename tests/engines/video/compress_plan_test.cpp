/*
 * Checks how plan_compression turns a probed source and the user's options into a picture size,
 * bitrates and an estimated file size, and when it refuses. Table rows pair a short Source with
 * options as JSON; plan() builds the probe, sends the options through the real parser and returns
 * the plan, which expect_plans compares field by field. Refusals are compared by their full error
 * text, and later tests set the source's size by hand to see when it is kept. For a target size
 * the budget is T = megabytes x 8000 / seconds x 0.96 kbps, split into audio A and video V.
 */
#include "engines/video/compress_plan.h"

#include <gtest/gtest.h>

#include <span>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// Rows fill this by position, so the order of the fields matters. An empty fps or seconds stands
// for a probe that could not tell the value.
struct Source {
    std::uint32_t width;
    std::uint32_t height;
    std::optional<double> fps;
    std::optional<double> seconds;
    bool sound;
};

MediaInfo probe_of(const Source& source)
{
    MediaInfo info;
    info.duration = source.seconds;
    // Larger than any target or estimate in the tables that use it (the largest target is 100 MB),
    // so the source is not kept and est_bytes is the planner's own figure.
    info.size = 123456789;
    info.video = VideoStreamInfo{"h264", source.width, source.height, source.fps};
    // Without sound the audio stays unset, and the plan then gives the whole budget to the
    // picture.
    if (source.sound) info.audio = AudioStreamInfo{"aac", 2, 48000};
    return info;
}

// Takes more by value and returns it with the mode added, so a row can name further options such
// as maxHeight in the same call.
json target(double mb, json more = json::object())
{
    more["mode"] = {{"kind", "target"}, {"mb", mb}};
    return more;
}

json quality(const char* level, json more = json::object())
{
    more["mode"] = {{"kind", "quality"}, {"level", level}};
    return more;
}

// The options pass through parse_compress_options as they would from a user, so the defaults the
// rows rely on, such as 128 kbps audio, are covered as well.
CompressPlan plan(const Source& source, const json& options)
{
    return plan_compression(probe_of(source), parse_compress_options(options));
}

const Source k1080p30{1920, 1080, 30, 60, true};

// downscaled is true only where the planner itself lowered the height to suit the bitrate; a
// height lowered by maxHeight leaves it false. fps stays empty unless a cap lowers the source's
// rate.
struct Expected {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t video_kbps;
    std::uint32_t audio_kbps;
    bool downscaled;
    std::uint64_t est_bytes;
    std::optional<double> fps = std::nullopt;
};

struct PlanCase {
    const char* name;
    Source source;
    json options;
    Expected expected;
};

void expect_plans(std::span<const PlanCase> cases)
{
    // EXPECT rather than ASSERT lets a row report each wrong field and lets the later rows run;
    // the name tells which row failed.
    for (const PlanCase& c : cases) {
        const CompressPlan result = plan(c.source, c.options);
        const Expected& e = c.expected;
        EXPECT_EQ(result.width, e.width) << c.name;
        EXPECT_EQ(result.height, e.height) << c.name;
        EXPECT_EQ(result.video_kbps, e.video_kbps) << c.name;
        EXPECT_EQ(result.audio_kbps, e.audio_kbps) << c.name;
        EXPECT_EQ(result.downscaled, e.downscaled) << c.name;
        EXPECT_EQ(result.est_bytes, e.est_bytes) << c.name;
        EXPECT_EQ(result.fps, e.fps) << c.name;
    }
}

TEST(CompressPlan, TargetSizes)
{
    // The estimate is the planned bitrate over the length plus 1%: (1152 + 128) x 1000 / 8 x 60 x
    // 1.01 = 9,696,000 bytes. Audio gets at most a quarter of T, but is not pushed under 48 kbps
    // unless less was asked for.
    const PlanCase cases[] = {
        // T = 1280, A = 128, V = 1152 (ceiling 6221); 0.0185 bits per pixel at 1080 -> 720 (0.0417).
        {"10 MB in a minute", k1080p30, target(10), {1280, 720, 1152, 128, true, 9696000}},
        // T = 128: the sound is squeezed to 48, leaving the least video of 80; down to 360.
        {"10 MB in ten minutes", {1920, 1080, 30, 600, true}, target(10), {640, 360, 80, 48, true, 9696000}},
        {"no sound", {1920, 1080, 30, 60, false}, target(10), {1280, 720, 1280, 0, true, 9696000}},
        {"one ladder step from 4K", {3840, 2160, 60, 60, true}, target(50), {1920, 1080, 6272, 128, true, 48480000}},
        // V = 6272 is capped at what "high" plans: 0.1 x 1920 x 1080 x 30 = 6221.
        {"a roomy target", k1080p30, target(100), {1920, 1080, 6221, 128, false, 48093675}},
        // 360 lines or fewer are never downscaled, however few bits each pixel gets.
        {"already small", {640, 360, 30, 600, true}, target(10), {640, 360, 80, 48, false, 9696000}},
        // T = 192: a quarter is 48, the audio keeps 64 only from T = 256 up.
        {"squeezed by a quarter",
         {640, 360, 30, 400, true},
         target(10, {{"audioKbps", 64}}),
         {640, 360, 144, 48, false, 9696000}},
        // Asked below 48 kbps: the sound keeps what was asked rather than growing to 48.
        {"low audio asked",
         {640, 360, 30, 600, true},
         target(10, {{"audioKbps", 32}}),
         {640, 360, 96, 32, false, 9696000}},
        {"capped rate and height",
         {1920, 1080, 60, 60, true},
         target(20, {{"maxHeight", 720}, {"maxFps", 30}}),
         {1280, 720, 2432, 128, false, 19392000, 30}},
    };
    // In the last row T = 20 x 8000 / 60 x 0.96 = 2560, and 128 for the sound leaves 2432. At 720
    // lines and 30 fps that is about 0.088 bits per pixel, so no further step down is taken.
    expect_plans(cases);
}

TEST(CompressPlan, QualityLevels)
{
    // The bitrate is worked out from the output's size and rate, with a factor of 0.1 for high,
    // 0.07 for medium and 0.045 for low. With the rate capped at 24: 24 x 1920 x 1080 x 0.1 / 1000
    // = 4976.64, so 4977. A source without a frame rate counts as 30 fps, and one without a length
    // gets an estimate of 0.
    const PlanCase cases[] = {
        // 30 x 1920 x 1080 x 0.07 / 1000 = 4354.56
        {"medium 1080p", k1080p30, quality("medium"), {1920, 1080, 4355, 128, false, 33958725}},
        // 1280 x 720 to 480 lines: 853.3 wide, made even.
        {"medium to 480",
         {1280, 720, 30, 60, true},
         quality("medium", {{"maxHeight", 480}}),
         {854, 480, 861, 128, false, 7491675}},
        {"fps capped",
         {1920, 1080, 60, 60, true},
         quality("high", {{"maxFps", 24}}),
         {1920, 1080, 4977, 128, false, 38670375, 24}},
        {"cap above the source", k1080p30, quality("high", {{"maxFps", 60}}), {1920, 1080, 6221, 128, false, 48093675}},
        {"never scaled up",
         {1280, 720, 30, 60, false},
         quality("high", {{"maxHeight", 1080}}),
         {1280, 720, 2765, 0, false, 20944875}},
        // 34.56 by the formula, raised to the floor.
        {"floor", {320, 240, 10, 60, false}, quality("low"), {320, 240, 300, 0, false, 2272500}},
        {"odd size", {1921, 1081, std::nullopt, 60, true}, quality("medium"), {1920, 1080, 4355, 128, false, 33958725}},
        {"length unknown", {1920, 1080, 30, std::nullopt, true}, quality("medium"), {1920, 1080, 4355, 128, false, 0}},
    };
    expect_plans(cases);
}

TEST(CompressPlan, Refusals)
{
    // The duration is set, so the target case cannot fail for an unknown length instead of the
    // absent picture.
    MediaInfo sound_only;
    sound_only.duration = 60;
    sound_only.audio = AudioStreamInfo{"mp3", 2, 44100};
    EXPECT_EQ(testing::error_text([&] { plan_compression(sound_only, parse_compress_options(target(10))); }),
              "Unsupported or damaged file: this file has no video track");
    EXPECT_EQ(testing::error_text([&] { plan_compression(sound_only, parse_compress_options(quality("low"))); }),
              "Unsupported or damaged file: this file has no video track");
    // The probe's 123,456,789 bytes are over the 10 MB target, so the source cannot simply be kept
    // and the length is needed to work out a bitrate.
    EXPECT_EQ(testing::error_text([&] {
                  plan({1920, 1080, 30, std::nullopt, true}, target(10));
              }),
              "Unsupported or damaged file: the length of this video is unknown, so a target size cannot be used");
    EXPECT_EQ(testing::error_text([&] {
                  plan({0, 0, 30, 60, true}, quality("low"));
              }),
              "Unsupported or damaged file: the picture size of this video is unknown");
    // The estimate as much as the job: FFmpeg would decode the whole picture before scaling it down.
    EXPECT_EQ(testing::error_text([&] {
                  // 8200 breaks the limit per side although 8200 x 100 is under one megapixel. The
                  // expected text is split before "100" because a hex escape takes in all hex
                  // digits that follow it.
                  plan({8200, 100, 30, 60, true}, quality("low", {{"maxHeight", 720}}));
              }),
              "Unsupported or damaged file: this video's picture is too large (8200\xC3\x97"
              "100); the app handles up to 8192 pixels a side and 40 megapixels");

    // T = 64, A = 48, V = 16: 1200 x (48 + 80) / 8000 / 0.96 = 20.
    EXPECT_EQ(testing::error_text([&] {
                  plan({1920, 1080, 30, 1200, true}, target(10));
              }),
              "Invalid options: 10 MB is too small for a video this long; try at least 20 MB");
    // A silent video needs only the least video bitrate: 3600 x 80 / 8000 / 0.96 = 37.5, rounded
    // up to 38.
    EXPECT_EQ(testing::error_text([&] {
                  plan({1920, 1080, 30, 3600, false}, target(0.5));
              }),
              "Invalid options: 0.5 MB is too small for a video this long; try at least 38 MB");
    // The size suggested is always enough.
    EXPECT_EQ(plan({1920, 1080, 30, 1200, true}, target(20)).video_kbps, 80U);
    // 38 x 8000 / 3600 x 0.96 = 81.07, rounded down to 81: just above the least of 80, since the
    // suggestion was rounded up.
    EXPECT_EQ(plan({1920, 1080, 30, 3600, false}, target(38)).video_kbps, 81U);
}

// A source these options would not make smaller is kept as it is, and the estimate says so
// with the source's own size.
TEST(CompressPlan, ASourceNoLargerThanTheResultIsKept)
{
    // Targets count a megabyte as 1,000,000 bytes, and a source of exactly the target or the
    // estimate is kept. One byte more and it is converted: 25 MB gives T = 3200, estimated at 3200
    // x 1000 / 8 x 60 x 1.01 = 24,240,000.
    const struct {
        const char* name;
        std::uint64_t source_bytes;
        std::optional<double> seconds;
        json options;
        bool kept;
        std::uint64_t est_bytes;
    } cases[] = {
        {"under the target", 3200000, 60, target(25), true, 3200000},
        {"exactly the target", 25000000, 60, target(25), true, 25000000},
        {"just over the target", 25000001, 60, target(25), false, 24240000},
        // Fitting already needs no length, nor room for the least bitrate.
        {"fits, length unknown", 400000, std::nullopt, target(0.5), true, 400000},
        {"fits, too long for the least bitrate", 400000, 3600, target(0.5), true, 400000},
        // Medium at 1080p30 for a minute is expected at 33,958,725 bytes.
        {"quality larger than the source", 16500000, 60, quality("medium"), true, 16500000},
        {"quality the same as the source", 33958725, 60, quality("medium"), true, 33958725},
        {"quality smaller than the source", 33958726, 60, quality("medium"), false, 33958725},
        {"quality, length unknown", 1000, std::nullopt, quality("medium"), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaInfo probe = probe_of({1920, 1080, 30, c.seconds, true});
        // Replaces the large size from probe_of, as the size is what decides each row here.
        probe.size = c.source_bytes;
        const CompressPlan planned = plan_compression(probe, parse_compress_options(c.options));
        EXPECT_EQ(planned.keeps_source, c.kept);
        EXPECT_EQ(planned.est_bytes, c.est_bytes);
        EXPECT_EQ(compress_estimate_json(planned)["keepsSource"], c.kept);
    }
}

TEST(CompressPlan, EstimateJsonKeysInOrder)
{
    // Compared as text because the order of the keys is part of what is checked, and json objects
    // compare equal whatever order their keys were added in. fps is null as no cap applies.
    EXPECT_EQ(compress_estimate_json(plan(k1080p30, target(10, {{"codec", "av1"}}))).dump(),
              R"({"width":1280,"height":720,"fps":null,"videoKbps":1152,"audioKbps":128,"av1":true,)"
              R"("estBytes":9696000,"sourceBytes":123456789,"downscaled":true,"keepsSource":false})");
    // A probe without a size must give null for sourceBytes, not 0, which would read as an empty
    // file.
    MediaInfo unsized = probe_of({640, 480, 25, 10, false});
    unsized.size.reset();
    const json capped =
        compress_estimate_json(plan_compression(unsized, parse_compress_options(quality("low", {{"maxFps", 12.5}}))));
    EXPECT_EQ(capped["fps"], 12.5);
    EXPECT_EQ(capped["sourceBytes"], nullptr);
    EXPECT_EQ(capped["av1"], false);
}

} // namespace
} // namespace ruvo
