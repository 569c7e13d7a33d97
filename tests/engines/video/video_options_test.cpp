/*
 * Feeds JSON objects to parse_video_options and checks either the fields that come back or the
 * exact error text. The refusals are tables that pair an object with its message, where an empty
 * message means the object is accepted. Many cases start from the smallest valid object and set
 * further keys on a copy, so a case shows just what makes it fail. Some objects break several
 * rules at once: they fix the order in which the rules are checked, so moving a check in the
 * parser can fail a test even when each rule still works.
 */
#include "engines/video/video_options.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/options_cases.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// Hands the parser to the shared table checker as a callable, so the tables below need to hold
// only inputs and messages.
void expect_cases(const std::vector<testing::OptionsCase>& cases)
{
    testing::expect_options_cases([](const json& options) { return parse_video_options(options); }, cases);
}

// `base` with the keys of `more` set.
json with(json base, const json& more)
{
    // Sets top-level keys only: a nested object such as trim or quality replaces the old one whole
    // and is not merged into it. The base is taken by value, so shared constants like kMp4 stay
    // unchanged.
    for (const auto& [key, value] : more.items())
        base[key] = value;
    return base;
}

// The format is the one key that has no default, which makes this the smallest object the parser
// accepts.
const json kMp4 = {{"format", "mp4"}};

// Pins what a missing key means. The frame rate, the trim times and both kinds of subtitles must
// come back unset, which differs from zero or empty.
TEST(VideoOptions, OnlyTheFormatTakesEveryDefault)
{
    const VideoOptions options = parse_video_options(kMp4);
    EXPECT_EQ(options.format, VideoFormat::Mp4);
    EXPECT_EQ(options.resolution, Resolution::Keep);
    EXPECT_FALSE(options.fps);
    // An assertion that stops the test, because std::get on the next line throws when the variant
    // holds the other kind of quality.
    ASSERT_TRUE(std::holds_alternative<QualityByLevel>(options.quality));
    EXPECT_EQ(std::get<QualityByLevel>(options.quality).level, QualityLevel::Medium);
    EXPECT_EQ(options.audio_kbps, 192U);
    EXPECT_FALSE(options.trim.start);
    EXPECT_FALSE(options.trim.end);
    EXPECT_FALSE(options.remove_audio);
    EXPECT_FALSE(options.merge);
    EXPECT_FALSE(options.subtitles);
    EXPECT_FALSE(options.normalize);
    EXPECT_FALSE(options.auto_subtitles);
    EXPECT_EQ(options.codec, VideoCodec::H264);
}

// The values have to be valid together. Merge stays false because joining excludes both trimming
// and subtitles, and the automatic subtitles use the file mode because burning them in is refused
// beside a subtitle file. The unknown last key shows that extra keys are ignored.
TEST(VideoOptions, ReadsEveryKey)
{
    const VideoOptions options = parse_video_options(
        {{"format", "webm"},
         {"resolution", "720"},
         {"fps", 29.97},
         {"quality", {{"mode", "bitrate"}, {"kbps", 2500}}},
         {"audioKbps", 128},
         {"trim", {{"start", 1.5}, {"end", 9}}},
         {"removeAudio", false},
         {"merge", false},
         {"subtitles", "/home/a/talk.en.VTT"},
         {"normalize", true},
         {"autoSubtitles", {{"model", "better"}, {"language", "de"}, {"translate", true}, {"mode", "file"}}},
         {"codec", "av1"},
         {"somethingNew", 1}});
    EXPECT_EQ(options.format, VideoFormat::Webm);
    EXPECT_EQ(options.resolution, Resolution::P720);
    EXPECT_EQ(options.fps, 29.97);
    ASSERT_TRUE(std::holds_alternative<QualityByBitrate>(options.quality));
    EXPECT_EQ(std::get<QualityByBitrate>(options.quality).kbps, 2500U);
    EXPECT_EQ(options.audio_kbps, 128U);
    EXPECT_EQ(options.trim.start, 1.5);
    // Given as the integer 9: whole numbers are accepted where a floating-point value is expected.
    EXPECT_EQ(options.trim.end, 9.0);
    // The path keeps its capital letters; only the extension check ignores case.
    EXPECT_EQ(options.subtitles, std::filesystem::path("/home/a/talk.en.VTT"));
    EXPECT_TRUE(options.normalize);
    ASSERT_TRUE(options.auto_subtitles);
    EXPECT_EQ(options.auto_subtitles->model, SpeechModel::Better);
    EXPECT_EQ(options.auto_subtitles->language, "de");
    EXPECT_TRUE(options.auto_subtitles->translate);
    EXPECT_EQ(options.auto_subtitles->mode, SubtitleMode::File);
    EXPECT_EQ(options.codec, VideoCodec::Av1);

    // Covers what the large object cannot: quality given as a level, and automatic subtitles with
    // the language and translation left out, which become "auto" and false.
    const VideoOptions low = parse_video_options(with(kMp4, {{"quality", {{"mode", "quality"}, {"level", "low"}}}}));
    EXPECT_EQ(std::get<QualityByLevel>(low.quality).level, QualityLevel::Low);
    const VideoOptions automatic =
        parse_video_options(with(kMp4, {{"autoSubtitles", {{"model", "standard"}, {"mode", "burn"}}}}));
    EXPECT_EQ(automatic.auto_subtitles->language, "auto");
    EXPECT_FALSE(automatic.auto_subtitles->translate);
}

// These are faults of shape, found while the JSON is read: a missing field, a wrong type or an
// unknown name. Names are matched exactly, so MP4 and H264 in capitals are refused, and the
// resolution must be the string "720", not the number.
TEST(VideoOptions, TheReadersOwnMessages)
{
    // For unsigned 32-bit fields the message depends on the fault. -1 and 4294967296, one above
    // the largest value, are integers out of range and give "invalid value", while 1.5 is not an
    // integer and gives "invalid type". Null is refused for trim and for the subtitle language.
    expect_cases({
        {json::object(), "missing field `format`"},
        {json::array({"mp4"}), "invalid type: sequence, expected struct VideoOptions"},
        {{{"format", "MP4"}},
         "unknown variant `MP4`, expected one of `mp4`, `mkv`, `mov`, `webm`, `avi`, `gif`, `mp3`, `m4a`, `wav`, "
         "`flac`, `ogg`, `opus`"},
        {{{"format", 3}}, "invalid type: integer `3`, expected enum VideoFormat"},
        {with(kMp4, {{"resolution", 720}}), "invalid type: integer `720`, expected enum Resolution"},
        {with(kMp4, {{"resolution", "4k"}}), "unknown variant `4k`, expected one of `keep`, `1080`, `720`, `480`"},
        {with(kMp4, {{"fps", "30"}}), "invalid type: string \"30\", expected f64"},
        {with(kMp4, {{"quality", "high"}}), "invalid type: string \"high\", expected internally tagged enum Quality"},
        {with(kMp4, {{"quality", json::object()}}), "missing field `mode`"},
        {with(kMp4, {{"quality", {{"mode", "crf"}}}}), "unknown variant `crf`, expected one of `quality`, `bitrate`"},
        {with(kMp4, {{"quality", {{"mode", "quality"}}}}), "missing field `level`"},
        {with(kMp4, {{"quality", {{"mode", "quality"}, {"level", "best"}}}}),
         "unknown variant `best`, expected one of `high`, `medium`, `low`"},
        {with(kMp4, {{"quality", {{"mode", "bitrate"}}}}), "missing field `kbps`"},
        {with(kMp4, {{"quality", {{"mode", "bitrate"}, {"kbps", 2500.5}}}}),
         "invalid type: floating point `2500.5`, expected u32"},
        {with(kMp4, {{"audioKbps", -1}}), "invalid value: integer `-1`, expected u32"},
        {with(kMp4, {{"audioKbps", 4294967296}}), "invalid value: integer `4294967296`, expected u32"},
        {with(kMp4, {{"audioKbps", 1.5}}), "invalid type: floating point `1.5`, expected u32"},
        {with(kMp4, {{"trim", nullptr}}), "invalid type: null, expected struct Trim"},
        {with(kMp4, {{"trim", {{"start", "0:05"}}}}), "invalid type: string \"0:05\", expected f64"},
        {with(kMp4, {{"merge", "yes"}}), "invalid type: string \"yes\", expected a boolean"},
        {with(kMp4, {{"subtitles", 7}}), "invalid type: integer `7`, expected path string"},
        {with(kMp4, {{"codec", "H264"}}), "unknown variant `H264`, expected one of `h264`, `av1`"},
        {with(kMp4, {{"autoSubtitles", "en"}}), "invalid type: string \"en\", expected struct AutoSubtitles"},
        {with(kMp4, {{"autoSubtitles", {{"mode", "file"}}}}), "missing field `model`"},
        {with(kMp4, {{"autoSubtitles", {{"model", "standard"}}}}), "missing field `mode`"},
        {with(kMp4, {{"autoSubtitles", {{"model", "large"}, {"mode", "file"}}}}),
         "unknown variant `large`, expected one of `standard`, `better`"},
        {with(kMp4, {{"autoSubtitles", {{"model", "standard"}, {"mode", "file"}, {"language", nullptr}}}}),
         "invalid type: null, expected a string"},
        // The keys that may be absent also take null as absent.
        {with(kMp4, {{"fps", nullptr}, {"subtitles", nullptr}, {"autoSubtitles", nullptr}}), ""},
    });
}

// Both ends of each range are allowed, so the tables test the limits themselves and values beyond
// them: 100 kbps passes and 99 does not.
TEST(VideoOptions, NumberRanges)
{
    const auto bitrate = [](int kbps) { return with(kMp4, {{"quality", {{"mode", "bitrate"}, {"kbps", kbps}}}}); };
    // The last two cases fix the order. With a frame rate of 200, a video bitrate of 99 and an
    // audio bitrate of 1, the frame rate is reported; with the frame rate left out, the video
    // bitrate is reported before the audio one.
    expect_cases({
        {with(kMp4, {{"fps", 0.5}}), "fps must be between 1 and 120"},
        {with(kMp4, {{"fps", 121}}), "fps must be between 1 and 120"},
        {with(kMp4, {{"fps", 1}}), ""},
        {with(kMp4, {{"fps", 29.97}}), ""},
        {with(kMp4, {{"fps", 120}}), ""},
        {bitrate(99), "video bitrate must be between 100 and 100000 kbps"},
        {bitrate(100001), "video bitrate must be between 100 and 100000 kbps"},
        {bitrate(100), ""},
        {bitrate(100000), ""},
        {with(kMp4, {{"audioKbps", 31}}), "audio bitrate must be between 32 and 512 kbps"},
        {with(kMp4, {{"audioKbps", 513}}), "audio bitrate must be between 32 and 512 kbps"},
        {with(kMp4, {{"audioKbps", 32}}), ""},
        {with(kMp4, {{"audioKbps", 512}}), ""},
        // The first failing rule decides.
        {with(bitrate(99), {{"fps", 200}, {"audioKbps", 1}}), "fps must be between 1 and 120"},
        {with(bitrate(99), {{"audioKbps", 1}}), "video bitrate must be between 100 and 100000 kbps"},
    });
}

// A start of 0 is allowed but an end of 0 is not, since nothing would be left to keep. Equal times
// are refused for the same reason.
TEST(VideoOptions, TrimTimes)
{
    // JSON text has no way to write infinity, but a json value built in memory can hold it, so the
    // parser has to refuse it by its own check.
    const double infinity = std::numeric_limits<double>::infinity();
    const auto trim = [](json value) { return with(kMp4, {{"trim", std::move(value)}}); };
    // Each time is checked alone before the two are compared. A start of -1 with an end of 0 is in
    // the right order, yet it gets the message about positive times. Null counts as no time given.
    expect_cases({
        {trim({{"start", 0}}), ""},
        {trim({{"end", 0.001}}), ""},
        {trim({{"start", 12.5}, {"end", 20}}), ""},
        {trim({{"start", nullptr}, {"end", nullptr}}), ""},
        {trim({{"start", -0.5}}), "trim times must be positive"},
        {trim({{"start", infinity}}), "trim times must be positive"},
        {trim({{"end", 0}}), "trim times must be positive"},
        {trim({{"end", -3}}), "trim times must be positive"},
        {trim({{"end", infinity}}), "trim times must be positive"},
        {trim({{"start", 5}, {"end", 5}}), "trim end must be after trim start"},
        {trim({{"start", 6}, {"end", 5}}), "trim end must be after trim start"},
        {trim({{"start", -1}, {"end", 0}}), "trim times must be positive"},
        // Checked before the trim: the audio bitrate.
        {with(trim({{"end", 0}}), {{"audioKbps", 600}}), "audio bitrate must be between 32 and 512 kbps"},
    });
}

// GIF counts as a video here, so it may drop its sound and take subtitles, while MP3 may do
// neither. AV1 is the stricter choice and is refused for GIF, MOV and AVI as well as for sound
// formats.
TEST(VideoOptions, CombinationRules)
{
    // Valid as it stands, so in the cases that change one key of it, that key is what causes the
    // refusal.
    const json srt = with(kMp4, {{"subtitles", "/tmp/talk.srt"}});
    // Joining excludes a trim with a start or an end; an empty trim object asks for nothing and
    // passes. A file named just .srt has no extension, because its only dot begins the name, and
    // so it is refused like srt without a dot.
    expect_cases({
        {{{"format", "mp3"}, {"removeAudio", true}}, "cannot remove audio when extracting audio"},
        {{{"format", "opus"}, {"removeAudio", true}}, "cannot remove audio when extracting audio"},
        {{{"format", "gif"}, {"removeAudio", true}}, ""},
        {with(kMp4, {{"merge", true}, {"trim", {{"start", 1}}}}), "trimming is not available when joining files"},
        {with(kMp4, {{"merge", true}, {"trim", {{"end", 4}}}}), "trimming is not available when joining files"},
        {with(kMp4, {{"merge", true}, {"trim", json::object()}}), ""},
        {with(kMp4, {{"subtitles", "/tmp/talk.SRT"}}), ""},
        {with(kMp4, {{"subtitles", "talk.ass"}}), ""},
        {with(kMp4, {{"subtitles", "a.b/talk.ssa"}}), ""},
        {with(kMp4, {{"subtitles", "/tmp/talk.txt"}}), "subtitles must be an .srt, .ass, .ssa or .vtt file"},
        {with(kMp4, {{"subtitles", "/tmp/.srt"}}), "subtitles must be an .srt, .ass, .ssa or .vtt file"},
        {with(kMp4, {{"subtitles", "/tmp/srt"}}), "subtitles must be an .srt, .ass, .ssa or .vtt file"},
        // The extension rule comes before the format rule.
        {{{"format", "mp3"}, {"subtitles", "/tmp/talk.txt"}}, "subtitles must be an .srt, .ass, .ssa or .vtt file"},
        {with(srt, {{"format", "mp3"}}), "subtitles can only be added when converting one video"},
        {with(srt, {{"merge", true}}), "subtitles can only be added when converting one video"},
        {with(srt, {{"format", "gif"}}), ""},
        {{{"format", "webm"}, {"codec", "av1"}}, ""},
        {{{"format", "mkv"}, {"codec", "av1"}}, ""},
        {{{"format", "mp4"}, {"codec", "av1"}}, ""},
        {{{"format", "mov"}, {"codec", "av1"}}, "AV1 is available for MP4, MKV and WebM"},
        {{{"format", "avi"}, {"codec", "av1"}}, "AV1 is available for MP4, MKV and WebM"},
        {{{"format", "gif"}, {"codec", "av1"}}, "AV1 is available for MP4, MKV and WebM"},
        {{{"format", "mp3"}, {"codec", "av1"}}, "AV1 is available for MP4, MKV and WebM"},
    });
}

// The two modes have different needs. Burning draws on the picture, so it needs a video that keeps
// its sound and no other subtitle file. The file mode writes beside the output, so it also works
// for WAV.
TEST(VideoOptions, AutomaticSubtitleRules)
{
    // The language defaults to "auto", so cases about the other rules cannot fail on the language
    // check.
    const auto automatic = [](json base, const char* mode, const char* language = "auto") {
        return with(std::move(base),
                    {{"autoSubtitles", {{"model", "standard"}, {"mode", mode}, {"language", language}}}});
    };
    const json gif = {{"format", "gif"}};
    const json wav = {{"format", "wav"}};
    // In the last two cases WAV, joining and burning clash together. With the language xx1 the
    // language is reported, and with "auto" the joining rule answers before the burn rule is
    // reached.
    expect_cases({
        {automatic(kMp4, "file", "en"), ""},
        {automatic(kMp4, "file", "amh"), ""},
        {automatic(kMp4, "file", "auto"), ""},
        {automatic(kMp4, "file", "EN"), "unknown subtitle language"},
        {automatic(kMp4, "file", "e"), "unknown subtitle language"},
        {automatic(kMp4, "file", "english"), "unknown subtitle language"},
        {automatic(kMp4, "file", "e1"), "unknown subtitle language"},
        {automatic(kMp4, "file", ""), "unknown subtitle language"},
        {automatic(with(kMp4, {{"merge", true}}), "file"),
         "automatic subtitles are made one file at a time, not when joining"},
        {automatic(gif, "burn"), ""},
        {automatic(wav, "burn"), "subtitles can only be drawn onto a video that keeps its sound"},
        {automatic(with(kMp4, {{"removeAudio", true}}), "burn"),
         "subtitles can only be drawn onto a video that keeps its sound"},
        {automatic(wav, "file"), ""},
        {automatic(with(kMp4, {{"subtitles", "/tmp/talk.srt"}}), "burn"),
         "choose either a subtitle file or automatic subtitles"},
        // A file drawn on while the generated subtitles go beside the output.
        {automatic(with(kMp4, {{"subtitles", "/tmp/talk.srt"}}), "file"), ""},
        // The language is checked before the joining rule, and that before the burn rules.
        {automatic(with(wav, {{"merge", true}}), "burn", "xx1"), "unknown subtitle language"},
        {automatic(with(wav, {{"merge", true}}), "burn"),
         "automatic subtitles are made one file at a time, not when joining"},
    });
}

// The result is the lower-case extension when it is one of the subtitle types and is otherwise
// empty, so no extension and a foreign one such as .txt look the same to the caller.
TEST(VideoOptions, SubtitleExtension)
{
    const struct {
        const char* path;
        std::optional<std::string> extension;
    } cases[] = {
        {"/tmp/talk.srt", "srt"},
        {"/tmp/talk.SRT", "srt"},
        {"talk.en.Vtt", "vtt"},
        {"x.ass", "ass"},
        {"x.ssa", "ssa"},
        {"dir.srt/talk", {}},
        {"/tmp/.srt", {}},
        {"..srt", "srt"},
        {"/tmp/talk.srt.txt", {}},
        {"/tmp/talk.", {}},
        {"", {}},
        {"/", {}},
        {"/tmp/talk.srt/", "srt"},
        {"-rf.srt", "srt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subtitle_extension(c.path), c.extension) << c.path;
}

} // namespace
} // namespace ruvo
