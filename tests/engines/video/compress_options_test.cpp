/*
 * Checks how the JSON options of a compress job turn into CompressOptions: which defaults fill the
 * gaps, which keys count, and which message a bad value gives. Small builders make options that
 * are valid but for the value under test, and `with` lays further keys over them. The tables of
 * bad input go through one helper that pairs each JSON value with the message expected from the
 * parser. Wrong shapes and types are covered apart from values of the right type that are out of
 * range.
 */
#include "engines/video/compress_options.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "support/options_cases.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// The lambda hands the parser to the shared table checker, so each row goes through
// parse_compress_options itself.
void expect_cases(const std::vector<testing::OptionsCase>& cases)
{
    testing::expect_options_cases([](const json& options) { return parse_compress_options(options); }, cases);
}

// The doubled braces make an object whose only key is "mode". `mb` is not checked here, so range
// tests can pass 0.49 or infinity.
json target(double mb)
{
    return {{"mode", {{"kind", "target"}, {"mb", mb}}}};
}

json quality(const char* level)
{
    return {{"mode", {{"kind", "quality"}, {"level", level}}}};
}

// `base` with the keys of `more` set.
json with(json base, const json& more)
{
    // Whole top-level values are replaced, nothing is merged deeper: a "mode" in `more` would
    // discard the one in `base`. `base` is taken by value, so the caller's object stays as it was.
    for (const auto& [key, value] : more.items())
        base[key] = value;
    return base;
}

TEST(CompressOptions, ATargetAloneTakesEveryDefault)
{
    const CompressOptions options = parse_compress_options(target(50));
    // An assertion that stops the test, because std::get on the other alternative would throw on
    // the next line.
    ASSERT_TRUE(std::holds_alternative<CompressToSize>(options.mode));
    EXPECT_EQ(std::get<CompressToSize>(options.mode).mb, 50);
    // Without a key the two caps stay empty, unlike the sound bitrate and the codec, which get
    // real values.
    EXPECT_FALSE(options.max_height);
    EXPECT_FALSE(options.max_fps);
    EXPECT_EQ(options.audio_kbps, 128U);
    EXPECT_EQ(options.codec, VideoCodec::H264);
}

TEST(CompressOptions, ReadsEveryKeyAndIgnoresOthers)
{
    const CompressOptions options = parse_compress_options(with(
        quality("low"), {{"maxHeight", 720}, {"maxFps", 23.976}, {"audioKbps", 96}, {"codec", "av1"}, {"new", 1}}));
    ASSERT_TRUE(std::holds_alternative<CompressToQuality>(options.mode));
    EXPECT_EQ(std::get<CompressToQuality>(options.mode).level, QualityLevel::Low);
    EXPECT_EQ(options.max_height, 720U);
    // Exact comparison is fine here: the same double goes into the JSON value and comes out again
    // with no text in between.
    EXPECT_EQ(options.max_fps, 23.976);
    EXPECT_EQ(options.audio_kbps, 96U);
    EXPECT_EQ(options.codec, VideoCodec::Av1);

    // A size inside a quality mode, or a level inside a target, has no effect.
    const CompressOptions quality_with_mb =
        parse_compress_options({{"mode", {{"kind", "quality"}, {"level", "high"}, {"mb", 0}}}});
    // The ignored values would be refused where they count: 0 MB is below the smallest target, and
    // "best" in the next case is no known level.
    EXPECT_EQ(std::get<CompressToQuality>(quality_with_mb.mode).level, QualityLevel::High);
    const CompressOptions target_with_level =
        parse_compress_options({{"mode", {{"kind", "target"}, {"mb", 2.5}, {"level", "best"}}}});
    EXPECT_EQ(std::get<CompressToSize>(target_with_level.mode).mb, 2.5);
}

TEST(CompressOptions, TheReadersOwnMessages)
{
    // Rows go from the outside in: the whole value, then "mode", its tag and its fields, then the
    // other keys. Those later rows start from a valid 5 MB target, so the added key is the only
    // thing wrong. Null shows a difference between keys that may be left out: "audioKbps" and
    // "codec" have defaults but still refuse null, while "maxHeight" and "maxFps" accept it.
    expect_cases({
        {json::object(), "missing field `mode`"},
        {json::array(), "invalid type: sequence, expected struct CompressOptions"},
        {{{"mode", nullptr}}, "invalid type: null, expected internally tagged enum Mode"},
        {{{"mode", "target"}}, "invalid type: string \"target\", expected internally tagged enum Mode"},
        {{{"mode", {{"mb", 5}}}}, "missing field `kind`"},
        {{{"mode", {{"kind", "size"}, {"mb", 5}}}}, "unknown variant `size`, expected one of `target`, `quality`"},
        {{{"mode", {{"kind", "target"}}}}, "missing field `mb`"},
        {{{"mode", {{"kind", "target"}, {"mb", nullptr}}}}, "invalid type: null, expected f64"},
        {{{"mode", {{"kind", "target"}, {"mb", "10"}}}}, "invalid type: string \"10\", expected f64"},
        {{{"mode", {{"kind", "quality"}}}}, "missing field `level`"},
        {{{"mode", {{"kind", "quality"}, {"level", "best"}}}},
         "unknown variant `best`, expected one of `high`, `medium`, `low`"},
        {with(target(5), {{"maxHeight", 720.5}}), "invalid type: floating point `720.5`, expected u32"},
        {with(target(5), {{"maxHeight", -1}}), "invalid value: integer `-1`, expected u32"},
        {with(target(5), {{"maxFps", "30"}}), "invalid type: string \"30\", expected f64"},
        {with(target(5), {{"audioKbps", nullptr}}), "invalid type: null, expected u32"},
        {with(target(5), {{"audioKbps", 96.5}}), "invalid type: floating point `96.5`, expected u32"},
        {with(target(5), {{"codec", "vp9"}}), "unknown variant `vp9`, expected one of `h264`, `av1`"},
        {with(target(5), {{"codec", nullptr}}), "invalid type: null, expected enum VideoCodec"},
        // The keys that may be absent take null as absent.
        {with(target(5), {{"maxHeight", nullptr}, {"maxFps", nullptr}}), ""},
    });
}

TEST(CompressOptions, RangesInTheirOrder)
{
    // JSON text has no way to write infinity, but a json value built in memory can hold it, so the
    // upper limit has to catch it.
    const double infinity = std::numeric_limits<double>::infinity();
    // Each limit is tried at its edge and just past it, such as 144 and 143 for the height; 100000
    // MB is the 100 GB of the message. The last rows break two rules at once to fix the order:
    // size is reported before height, and both height and frame rate before sound. Reordering the
    // checks in the parser would change which message the user sees.
    expect_cases({
        {target(0.5), ""},
        {target(100000), ""},
        {target(0.49), "target size must be between 0.5 MB and 100 GB"},
        {target(100000.5), "target size must be between 0.5 MB and 100 GB"},
        {target(infinity), "target size must be between 0.5 MB and 100 GB"},
        {quality("medium"), ""},
        {with(target(5), {{"maxHeight", 144}}), ""},
        {with(target(5), {{"maxHeight", 4320}}), ""},
        {with(target(5), {{"maxHeight", 143}}), "max resolution must be between 144p and 4320p"},
        {with(target(5), {{"maxHeight", 4321}}), "max resolution must be between 144p and 4320p"},
        {with(target(5), {{"maxFps", 1}}), ""},
        {with(target(5), {{"maxFps", 120}}), ""},
        {with(target(5), {{"maxFps", 0.5}}), "fps cap must be between 1 and 120"},
        {with(target(5), {{"maxFps", 120.5}}), "fps cap must be between 1 and 120"},
        {with(target(5), {{"audioKbps", 32}}), ""},
        {with(target(5), {{"audioKbps", 320}}), ""},
        {with(target(5), {{"audioKbps", 31}}), "audio bitrate must be between 32 and 320 kbps"},
        {with(target(5), {{"audioKbps", 321}}), "audio bitrate must be between 32 and 320 kbps"},
        // The first failing rule decides.
        {with(target(0.1), {{"maxHeight", 100}}), "target size must be between 0.5 MB and 100 GB"},
        {with(quality("high"), {{"maxHeight", 100}, {"audioKbps", 20}}),
         "max resolution must be between 144p and 4320p"},
        {with(quality("high"), {{"maxFps", 0}, {"audioKbps", 20}}), "fps cap must be between 1 and 120"},
    });
}

} // namespace
} // namespace ruvo
