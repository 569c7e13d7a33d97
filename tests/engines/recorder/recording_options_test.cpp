/*
 * Pins how the JSON options of a recording are read and which messages refuse bad ones. Two steps
 * run in a fixed order: record_options_from_json settles shape, types and defaults, and
 * check_record_options then judges the values. The small builders make a valid set of options in
 * which a case replaces one field or more. Cases that go through read_and_check see whichever step
 * fails first, and in the table an empty text stands for options that pass both.
 */
#include "engines/recorder/recording_options.h"

#include <gtest/gtest.h>

#include <string>

#include "support/options_cases.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::expect_options_cases;
using testing::options_error;

// The table of refusals expects these texts, and two of them are searched for again to show that a
// reading error did not come from the checks.
constexpr const char* kFps = "frame rate must be 30 or 60";
constexpr const char* kSmall = "the recording area is too small";
constexpr const char* kWindow = "choose a window";
constexpr const char* kCamera = "choose a camera from the list";

// The numbers arrive as json values, so each keeps the type its caller wrote, such as the signed
// -5 that the reader must refuse as a width.
json area(const char* kind, json x, json y, json width, json height)
{
    // nlohmann turns a braced list into an object when each element is a pair that starts with a
    // string, so this is an object and not an array of arrays.
    return {{"kind", kind},
            {"x", std::move(x)},
            {"y", std::move(y)},
            {"width", std::move(width)},
            {"height", std::move(height)}};
}

json screen()
{
    return area("screen", 0, 0, 1920, 1080);
}

json with(json changes)
{
    json options{{"source", screen()}};
    // with({}) hands over a json null, on which update would throw, so the plain screen source is
    // kept as it is. A key is replaced whole: a new "source" keeps nothing of the screen's fields.
    if (changes.is_object()) options.update(changes);
    return options;
}

void read_and_check(const json& options)
{
    // An exception from the inner call skips the checks, which is why a reading error wins over a
    // refusal.
    check_record_options(record_options_from_json(options));
}

TEST(RecordingOptions, ASourceAloneTakesTheDefaults)
{
    const RecordOptions options = record_options_from_json({{"source", screen()}});
    EXPECT_EQ(options.source, Source(ScreenSource{{0, 0, 1920, 1080}}));
    EXPECT_EQ(options.fps, 30U);
    EXPECT_TRUE(options.cursor);
    EXPECT_FALSE(options.cursor_ring);
    // This asks whether a value is present, not whether it is blank: an absent "mic" must not turn
    // into an empty name.
    EXPECT_FALSE(options.mic);
    EXPECT_FALSE(options.system_audio);
    EXPECT_FALSE(options.camera);
}

TEST(RecordingOptions, ReadsEveryFieldFromObjectsAndArrays)
{
    // The keys "extra" and "unknown" are there to be ignored, at both levels, without an error.
    const RecordOptions full =
        record_options_from_json({{"source", {{"kind", "window"}, {"title", " Notes "}, {"extra", 1}}},
                                  {"fps", 60},
                                  {"cursor", false},
                                  {"cursorRing", true},
                                  {"mic", "Built-in"},
                                  {"systemAudio", true},
                                  {"camera", "Cam"},
                                  {"unknown", 3}});
    // The reader keeps the spaces around the title; only the check looks past them when it decides
    // whether a title is blank.
    EXPECT_EQ(full.source, Source(WindowSource{" Notes "}));
    EXPECT_EQ(full.fps, 60U);
    EXPECT_FALSE(full.cursor);
    EXPECT_TRUE(full.cursor_ring);
    EXPECT_EQ(full.mic, "Built-in");
    EXPECT_TRUE(full.system_audio);
    EXPECT_EQ(full.camera, "Cam");

    // In array form the position names the field: source then frame rate, and inside the source
    // kind, x, y, width, height. Fields missing from the end take their defaults, as the cursor
    // does here.
    const RecordOptions listed = record_options_from_json(json::array({json::array({"region", -5, 7, 100, 90}), 60}));
    EXPECT_EQ(listed.source, Source(RegionSource{{-5, 7, 100, 90}}));
    EXPECT_EQ(listed.fps, 60U);
    EXPECT_TRUE(listed.cursor);
    // For the optional names null means the same as leaving the key out. The cursor has no such
    // freedom: null there is a reading error.
    EXPECT_EQ(record_options_from_json(with({{"mic", nullptr}, {"camera", nullptr}})).camera, std::nullopt);
}

TEST(RecordingOptions, RefusalsInTheirOrder)
{
    // The limit on a camera name counts bytes: 200 pass, while 67 characters of three bytes each
    // make 201 and are refused.
    const std::string camera_200(200, 'c');
    std::string camera_201;
    for (int i = 0; i < 67; ++i)
        camera_201 += "\xE2\x82\xAC"; // 67 three-byte characters
    // The first bad case breaks two rules, 45 frames and a 10 by 10 area, and must report the
    // frame rate, so that check comes first. A side of 16 passes and 15 does not, for the width
    // and the height alike, while a negative origin is fine. An empty microphone name passes where
    // an empty camera name is refused.
    expect_options_cases(read_and_check, {
                                             {with({}), ""},
                                             {with({{"fps", 60}}), ""},
                                             {with({{"fps", 45}, {"source", area("region", 0, 0, 10, 10)}}), kFps},
                                             {with({{"fps", 0}}), kFps},
                                             {with({{"source", area("region", 0, 0, 16, 16)}}), ""},
                                             {with({{"source", area("region", -300, -20, 16, 16)}}), ""},
                                             {with({{"source", area("region", 0, 0, 15, 100)}}), kSmall},
                                             {with({{"source", area("region", 0, 0, 100, 15)}}), kSmall},
                                             {with({{"source", area("screen", 0, 0, 0, 100)}}), kSmall},
                                             {with({{"source", {{"kind", "window"}, {"title", "   "}}}}), kWindow},
                                             {with({{"source", {{"kind", "window"}, {"title", " a "}}}}), ""},
                                             {with({{"camera", ""}}), kCamera},
                                             {with({{"camera", " \t"}}), kCamera},
                                             {with({{"camera", camera_200}}), ""},
                                             {with({{"camera", camera_201}}), kCamera},
                                             {with({{"camera", "Cam \"HD\""}}), kCamera},
                                             {with({{"camera", "Cam\nHD"}}), kCamera},
                                             {with({{"camera", "Cam\rHD"}}), ""},
                                             {with({{"mic", ""}}), ""},
                                         });
}

TEST(RecordingOptions, ReadingErrorsComeBeforeTheChecks)
{
    const auto error = [](const json& options) { return options_error(read_and_check, options); };
    // A whole value written as 30.0 is still the wrong type, and so is "30". The array has eight
    // entries for seven fields, so one too many is an error and not ignored as an unknown key is.
    for (const json& bad : {with({{"fps", 30.0}}), with({{"fps", "30"}}), with({{"fps", -30}}),
                            with({{"source", area("region", 0, 0, -5, 100)}}), with({{"cursor", nullptr}}),
                            json::array({screen(), 30, true, false, nullptr, false, nullptr, 1})}) {
        const std::string text = error(bad);
        EXPECT_TRUE(text.starts_with("Invalid options: ")) << bad.dump();
        // The values -30 and -5 would also fail the later checks, so the absence of those texts
        // shows that reading stopped them first.
        EXPECT_EQ(text.find(kFps), std::string::npos) << bad.dump();
        EXPECT_EQ(text.find(kSmall), std::string::npos) << bad.dump();
    }
    EXPECT_NE(error(json::object()).find("source"), std::string::npos);
    EXPECT_NE(error(with({{"source", {{"x", 1}}}})).find("kind"), std::string::npos);
    // Kinds are matched with their case, and the error lists the accepted spellings in backquotes.
    const std::string capital = error(with({{"source", area("Screen", 0, 0, 100, 100)}}));
    EXPECT_NE(capital.find("`screen`"), std::string::npos) << capital;
    EXPECT_NE(capital.find("`window`"), std::string::npos) << capital;
}

} // namespace
} // namespace ruvo
