// The structure of the video options (keys, types, defaults), then the rules that make a
// set of choices meaningless, checked in a fixed order so the first fault decides the message.

#include "engines/video/video_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/in_range.h"
#include "core/json_options.h"
#include "engines/video/video_plan.h"
#include "text/ascii.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

// The names stand in the order of the Resolution enumerators, as those of the speech models and
// subtitle modes below do of theirs; a new one goes at its enumerator's place.
constexpr std::array<std::string_view, 4> kResolutions{"keep", "1080", "720", "480"};
constexpr std::array<std::string_view, 2> kQualityModes{"quality", "bitrate"};
constexpr std::array<std::string_view, 2> kSpeechModels{"standard", "better"};
constexpr std::array<std::string_view, 2> kSubtitleModes{"file", "burn"};
// Lower case and without the dot, the form subtitle_extension compares against.
constexpr std::array<std::string_view, 4> kSubtitleExtensions{"srt", "ass", "ssa", "vtt"};

Quality read_quality(const json& value)
{
    const Fields fields(value, "internally tagged enum Quality");
    // Zero is the place of "quality" in kQualityModes, so the order of that array matters here.
    // Each mode requires its own key: "level" for quality, "kbps" for bitrate.
    if (read_variant(fields.required("mode"), kQualityModes, "variant identifier") == 0)
        return QualityByLevel{read_quality_level(fields.required("level"))};
    return QualityByBitrate{read_u32(fields.required("kbps"))};
}

Trim read_trim(const json& value)
{
    const Fields fields(value, "struct Trim");
    // Either side may be left out, so a trim with only a start is accepted. The values are judged
    // later, in check_trim.
    return Trim{fields.optional("start", read_f64), fields.optional("end", read_f64)};
}

AutoSubtitles read_auto_subtitles(const json& value)
{
    const Fields fields(value, "struct AutoSubtitles");
    AutoSubtitles subtitles;
    subtitles.model = read_enum<SpeechModel>(fields.required("model"), kSpeechModels, "enum SpeechModel");
    // The fallback passed is the member's own initial value, so defaults are changed in the header
    // alone. Model and mode are required here even though the struct initialises them.
    subtitles.language = fields.with_non_null_default("language", subtitles.language, read_text);
    subtitles.translate = fields.with_non_null_default("translate", subtitles.translate, read_bool);
    subtitles.mode = read_enum<SubtitleMode>(fields.required("mode"), kSubtitleModes, "enum SubtitleMode");
    return subtitles;
}

VideoOptions read_video_options(const json& value)
{
    // Only the object form: the interface never sends the options by position.
    const Fields fields(value, "struct VideoOptions");
    VideoOptions options;
    options.format = read_enum<VideoFormat>(fields.required("format"), kVideoFormatNames, "enum VideoFormat");
    options.resolution = fields.with_non_null_default("resolution", options.resolution, [](const json& v) {
        return read_enum<Resolution>(v, kResolutions, "enum Resolution");
    });
    options.fps = fields.optional("fps", read_f64);
    options.quality = fields.with_non_null_default("quality", options.quality, read_quality);
    options.audio_kbps = fields.with_non_null_default("audioKbps", options.audio_kbps, read_u32);
    options.trim = fields.with_non_null_default("trim", options.trim, read_trim);
    options.remove_audio = fields.with_non_null_default("removeAudio", options.remove_audio, read_bool);
    options.merge = fields.with_non_null_default("merge", options.merge, read_bool);
    options.subtitles = fields.optional("subtitles", deserialize_path);
    options.normalize = fields.with_non_null_default("normalize", options.normalize, read_bool);
    options.auto_subtitles = fields.optional("autoSubtitles", read_auto_subtitles);
    options.codec = fields.with_non_null_default("codec", options.codec, read_video_codec);
    return options;
}

bool is_language_code(std::string_view language)
{
    // Tests the shape alone: "en" and "eng" pass, "EN", "e" and "en-US" do not, and a made-up "zz"
    // passes.
    return (language.size() == 2 || language.size() == 3) &&
           std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void check_trim(const VideoOptions& options)
{
    const Trim& trim = options.trim;
    // Zero is a valid start but not a valid end, since nothing lies before it. NaN and infinity
    // are refused here, so the comparison of the two below sees finite numbers.
    if (trim.start && !(std::isfinite(*trim.start) && *trim.start >= 0)) fail("trim times must be positive");
    if (trim.end && !(std::isfinite(*trim.end) && *trim.end > 0)) fail("trim times must be positive");
    if (trim.start && trim.end && !(*trim.end > *trim.start)) fail("trim end must be after trim start");
}

void check_auto_subtitles(const VideoPlan& plan, const AutoSubtitles& automatic)
{
    const VideoOptions& options = plan.options;
    // "auto" has four letters and would not pass as a code, so it is compared first.
    if (automatic.language != "auto" && !is_language_code(automatic.language)) fail("unknown subtitle language");
    if (options.merge) fail("automatic subtitles are made one file at a time, not when joining");
    // In file mode the job ends once the subtitles are saved, without converting, so an audio
    // format or removed sound does not matter there.
    if (automatic.mode == SubtitleMode::Burn) {
        if (plan.format.audio_only() || options.remove_audio)
            fail("subtitles can only be drawn onto a video that keeps its sound");
        // The job puts the generated file in options.subtitles before it draws, which would
        // replace the user's.
        if (options.subtitles) fail("choose either a subtitle file or automatic subtitles");
    }
}

void check_video_options(const VideoPlan& plan)
{
    const VideoOptions& options = plan.options;
    if (options.fps && !within(*options.fps, 1, 120)) fail("fps must be between 1 and 120");
    // get_if gives null when the quality is a level, so the range applies to a chosen bitrate
    // only.
    if (const auto* bitrate = std::get_if<QualityByBitrate>(&options.quality);
        bitrate && !within(bitrate->kbps, 100, 100000))
        fail("video bitrate must be between 100 and 100000 kbps");
    if (!within(options.audio_kbps, 32, 512)) fail("audio bitrate must be between 32 and 512 kbps");
    check_trim(options);
    if (plan.format.audio_only() && options.remove_audio) fail("cannot remove audio when extracting audio");
    // A trim with neither side set cuts nothing and is accepted when joining.
    if ((options.trim.start || options.trim.end) && options.merge) fail("trimming is not available when joining files");
    if (options.subtitles) {
        // Judges the name only; the file itself is not opened here.
        if (!subtitle_extension(*options.subtitles)) fail("subtitles must be an .srt, .ass, .ssa or .vtt file");
        if (plan.format.audio_only() || options.merge) fail("subtitles can only be added when converting one video");
    }
    if (options.codec == VideoCodec::Av1 && !plan.format.av1) fail("AV1 is available for MP4, MKV and WebM");
    if (options.auto_subtitles) check_auto_subtitles(plan, *options.auto_subtitles);
}

} // namespace

VideoCodec read_video_codec(const json& value)
{
    static constexpr std::array<std::string_view, 2> kCodecs{"h264", "av1"};
    return read_enum<VideoCodec>(value, kCodecs, "enum VideoCodec");
}

VideoPlan parse_video_plan(const json& value)
{
    // The plan is built before the checks because several of them read the format's row through
    // plan.format.
    VideoPlan plan(read_video_options(value));
    check_video_options(plan);
    return plan;
}

VideoOptions parse_video_options(const json& value)
{
    // Goes through the plan so that both entry points apply the same rules.
    return parse_video_plan(value).options;
}

std::optional<std::string> subtitle_extension(const std::filesystem::path& file)
{
    // A name given with a trailing separator still names the file before it.
    const std::filesystem::path name = file.has_filename() ? file.filename() : file.parent_path().filename();
    // Binds to the path's own string, which is a std::string on POSIX systems; `name` must outlive
    // it.
    const std::string& text = name.native();
    const std::size_t dot = text.rfind('.');
    // The last dot counts: "clip.en.srt" gives "srt", while ".srt" gives nothing.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    // "clip.SRT" becomes "srt"; "clip." leaves an empty text, which the list below does not hold.
    std::string extension = ascii_lower(std::string_view(text).substr(dot + 1));
    if (std::find(kSubtitleExtensions.begin(), kSubtitleExtensions.end(), extension) == kSubtitleExtensions.end())
        return std::nullopt;
    return extension;
}

} // namespace ruvo
