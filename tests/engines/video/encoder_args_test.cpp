/*
 * Checks, without running FFmpeg, the exact argument lists built for a conversion, for its sound
 * and for one pass of the compressor. Conversion rows go from options JSON through
 * parse_video_plan to video_encoder_args, and expect_cases compares the result with a list put
 * together from small helpers that hold the shared parts. Lists are compared whole, so a changed
 * order, an extra argument or a missing one fails the row. The compressor's rows start from a
 * hand-filled CompressPlan instead and spell out the full command line. The remaining tests cover
 * the helpers for Vorbis quality, sample rate and frame-rate text.
 */
#include "engines/video/encoder_args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ruvo
{
namespace
{

using nlohmann::json;

// An empty fps stands for a stream whose frame rate the probe could not tell.
VideoStreamInfo stream(std::uint32_t width, std::uint32_t height, std::optional<double> fps)
{
    VideoStreamInfo info;
    info.codec = "h264";
    info.width = width;
    info.height = height;
    info.fps = fps;
    return info;
}

const std::optional<VideoStreamInfo> k1080p30 = stream(1920, 1080, 30);
// The filter used when the height is not changed. It rounds each side down to an even number, 1921
// to 1920, because yuv420p stores colour at half the width and height; even sizes pass unchanged.
const std::string kEven = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
// The end of each GIF filter chain. A GIF frame has at most 256 colours, so the frames are split
// in two: one copy yields the palette and the other is drawn with it. The split is needed because
// a filter's output can be used only once.
const std::string kPalette =
    "split[s0][s1];[s0]palettegen=stats_mode=diff[p];[s1][p]paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle";

// The value for the "quality" option, not a whole set of options; kbps() below builds its other
// form.
json level(const char* name)
{
    return {{"mode", "quality"}, {"level", name}};
}

json kbps(int value)
{
    return {{"mode", "bitrate"}, {"kbps", value}};
}

// An empty video stands for an input without a probed video stream. expected is the full list,
// filters included.
struct Case {
    const char* name;
    json options;
    std::optional<VideoStreamInfo> video;
    H264Encoder encoder;
    FfmpegArgs expected;
};

// Parses the options first, so the defaults filled in by parse_video_plan, such as medium quality,
// count towards the expected arguments.
void expect_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(video_encoder_args(parse_video_plan(c.options), c.video, c.encoder), c.expected) << c.name;
    }
}

// The full list for libx264; rows vary only the filter chain and the bitrate.
FfmpegArgs software_h264(const std::string& filters, const std::string& bitrate)
{
    return {"-vf", filters, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", bitrate};
}

TEST(VideoEncoderArgs, H264BitrateFromTheOutputSize)
{
    const H264Encoder sw = H264Encoder::Software;
    expect_cases({
        // 30 x 1920 x 1080 x 0.07 / 1000 = 4354.56
        {"1080p keep", {{"format", "mp4"}}, k1080p30, sw, software_h264(kEven, "4355k")},
        {"to 720", {{"format", "mp4"}, {"resolution", "720"}}, k1080p30, sw, software_h264("scale=-2:720", "1935k")},
        // 854 x 480: 1920 / 1080 x 480 = 853.3, to an even width
        {"to 480", {{"format", "mkv"}, {"resolution", "480"}}, k1080p30, sw, software_h264("scale=-2:480", "861k")},
        {"never scaled up",
         {{"format", "mov"}, {"resolution", "1080"}},
         stream(1280, 720, 30),
         sw,
         software_h264(kEven, "1935k")},
        {"same height not scaled",
         {{"format", "mp4"}, {"resolution", "720"}},
         stream(1280, 720, 30),
         sw,
         software_h264(kEven, "1935k")},
        // Half an even step rounds away from zero: 720 x 1442 / 1440 / 2 = 360.5 gives 722 wide.
        {"width rounds half up",
         {{"format", "mp4"}, {"resolution", "720"}},
         stream(1442, 1440, 30),
         sw,
         software_h264("scale=-2:720", "1092k")},
        {"odd size as even", {{"format", "mp4"}}, stream(1921, 1081, 30), sw, software_h264(kEven, "4355k")},
        {"floor",
         {{"format", "mp4"}, {"quality", level("low")}},
         stream(320, 240, 10),
         sw,
         software_h264(kEven, "300k")},
        {"ceiling",
         {{"format", "mp4"}, {"quality", level("high")}},
         stream(3840, 2160, 120),
         sw,
         software_h264(kEven, "50000k")},
        {"no video stream", {{"format", "mp4"}}, std::nullopt, sw, software_h264(kEven, "4355k")},
        {"no frame rate", {{"format", "mp4"}}, stream(1920, 1080, std::nullopt), sw, software_h264(kEven, "4355k")},
        // The chosen rate counts, not the source's: 24 x 1920 x 1080 x 0.07 / 1000 = 3483.648
        {"fps set",
         {{"format", "mp4"}, {"fps", 24}},
         stream(1920, 1080, 60),
         sw,
         software_h264("fps=24," + kEven, "3484k")},
        {"fractional fps",
         {{"format", "mp4"}, {"fps", 29.97}, {"resolution", "720"}},
         k1080p30,
         sw,
         software_h264("fps=29.97,scale=-2:720", "1933k")},
        {"fixed bitrate", {{"format", "mp4"}, {"quality", kbps(2500)}}, k1080p30, sw, software_h264(kEven, "2500k")},
    });
}

// The encoders differ in name, pixel format and preset; the filters before and the bitrate after
// are the same. Qsv, Amf and Mf are given nv12, the others yuv420p.
TEST(VideoEncoderArgs, EachH264EncoderRow)
{
    const json mp4 = {{"format", "mp4"}};
    // Puts the encoder's own arguments between the shared filter and the shared bitrate, the order
    // the builder uses.
    const auto row = [](std::initializer_list<std::string> codec) {
        FfmpegArgs args{"-vf", kEven};
        args.insert(args.end(), codec);
        args.insert(args.end(), {"-b:v", "4355k"});
        return args;
    };
    expect_cases({
        {"nvenc", mp4, k1080p30, H264Encoder::Nvenc,
         row({"-c:v", "h264_nvenc", "-pix_fmt", "yuv420p", "-preset", "p5"})},
        {"qsv", mp4, k1080p30, H264Encoder::Qsv, row({"-c:v", "h264_qsv", "-pix_fmt", "nv12"})},
        {"amf", mp4, k1080p30, H264Encoder::Amf, row({"-c:v", "h264_amf", "-pix_fmt", "nv12"})},
        {"mf", mp4, k1080p30, H264Encoder::Mf, row({"-c:v", "h264_mf", "-pix_fmt", "nv12"})},
        {"videotoolbox", mp4, k1080p30, H264Encoder::Videotoolbox,
         row({"-c:v", "h264_videotoolbox", "-pix_fmt", "yuv420p"})},
        // OpenH264's "-rc_mode bitrate" has no place with libx264, which takes its rate from -b:v.
        {"software", mp4, k1080p30, H264Encoder::Software, row({"-c:v", "libx264", "-pix_fmt", "yuv420p"})},
    });
}

TEST(VideoEncoderArgs, GifChain)
{
    const H264Encoder sw = H264Encoder::Software;
    const json gif = {{"format", "gif"}};
    // filters must end with a comma, as the palette part is joined straight on. "-loop 0" makes
    // the GIF repeat without end.
    const auto chain = [](const std::string& filters) { return FfmpegArgs{"-vf", filters + kPalette, "-loop", "0"}; };
    // Without a chosen rate the GIF takes the source's, but at most 15 fps, and 15 when it is
    // unknown; a chosen 24 is used as it is. The rate comes first in the chain, so frames that are
    // dropped are neither scaled nor counted for the palette. No rounding to even sides is needed,
    // since a GIF does not store colour at half size.
    expect_cases({
        {"60 fps source", gif, stream(640, 360, 60), sw, chain("fps=15,")},
        {"10 fps source", gif, stream(640, 360, 10), sw, chain("fps=10,")},
        {"12.5 fps source", gif, stream(640, 360, 12.5), sw, chain("fps=12.5,")},
        {"no frame rate", gif, stream(640, 360, std::nullopt), sw, chain("fps=15,")},
        {"fps set", {{"format", "gif"}, {"fps", 24}}, stream(640, 360, 60), sw, chain("fps=24,")},
        {"scaled down",
         {{"format", "gif"}, {"resolution", "480"}},
         k1080p30,
         sw,
         chain("fps=15,scale=-2:480:flags=lanczos,")},
        {"not scaled up", {{"format", "gif"}, {"resolution", "720"}}, stream(640, 360, 30), sw, chain("fps=15,")},
        // Neither bitrate nor codec nor encoder reaches a GIF.
        {"no codec arguments",
         {{"format", "gif"}, {"quality", kbps(5000)}},
         stream(640, 360, 60),
         H264Encoder::Nvenc,
         chain("fps=15,")},
    });
}

TEST(VideoEncoderArgs, Vp9Mpeg4AndAv1)
{
    const H264Encoder sw = H264Encoder::Software;
    // The arguments shared by the VP9 rows; the rate control follows them.
    const FfmpegArgs vp9{"-vf",     kEven, "-c:v",      "libvpx-vp9", "-pix_fmt",  "yuv420p",
                         "-row-mt", "1",   "-deadline", "good",       "-cpu-used", "4"};
    // No pixel format is set for this encoder, unlike the other lists here.
    const FfmpegArgs mpeg4{"-vf", kEven, "-c:v", "mpeg4", "-vtag", "xvid"};
    const FfmpegArgs av1{"-vf", kEven, "-c:v", "libsvtav1", "-preset", "8", "-pix_fmt", "yuv420p"};
    // Takes args by value, so the base list stays unchanged for the next row.
    const auto plus = [](FfmpegArgs args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    // Levels map to a quantizer, where a lower number means better quality: 28, 33, 38 for VP9, 3,
    // 5, 8 for MPEG-4 and 28, 35, 42 for AV1. For libvpx-vp9 a -crf needs "-b:v 0" beside it, or
    // the bitrate would limit the quality. A fixed bitrate replaces the quantizer. AV1 gets the
    // same arguments in MP4, MKV and WebM, and an audio format gets no video arguments at all.
    expect_cases({
        {"webm high",
         {{"format", "webm"}, {"quality", level("high")}},
         k1080p30,
         sw,
         plus(vp9, {"-crf", "28", "-b:v", "0"})},
        {"webm medium", {{"format", "webm"}}, k1080p30, sw, plus(vp9, {"-crf", "33", "-b:v", "0"})},
        {"webm low",
         {{"format", "webm"}, {"quality", level("low")}},
         k1080p30,
         sw,
         plus(vp9, {"-crf", "38", "-b:v", "0"})},
        {"webm bitrate", {{"format", "webm"}, {"quality", kbps(1200)}}, k1080p30, sw, plus(vp9, {"-b:v", "1200k"})},
        {"avi high", {{"format", "avi"}, {"quality", level("high")}}, k1080p30, sw, plus(mpeg4, {"-q:v", "3"})},
        {"avi medium", {{"format", "avi"}}, k1080p30, sw, plus(mpeg4, {"-q:v", "5"})},
        {"avi low", {{"format", "avi"}, {"quality", level("low")}}, k1080p30, sw, plus(mpeg4, {"-q:v", "8"})},
        {"avi bitrate", {{"format", "avi"}, {"quality", kbps(800)}}, k1080p30, sw, plus(mpeg4, {"-b:v", "800k"})},
        {"av1 high",
         {{"format", "mp4"}, {"codec", "av1"}, {"quality", level("high")}},
         k1080p30,
         sw,
         plus(av1, {"-crf", "28"})},
        {"av1 medium", {{"format", "mkv"}, {"codec", "av1"}}, k1080p30, sw, plus(av1, {"-crf", "35"})},
        {"av1 low",
         {{"format", "webm"}, {"codec", "av1"}, {"quality", level("low")}},
         k1080p30,
         sw,
         plus(av1, {"-crf", "42"})},
        // The H.264 encoder plays no part in an AV1 conversion.
        {"av1 bitrate",
         {{"format", "mp4"}, {"codec", "av1"}, {"quality", kbps(3000)}},
         k1080p30,
         H264Encoder::Nvenc,
         plus(av1, {"-b:v", "3000k"})},
        {"audio only", {{"format", "mp3"}}, k1080p30, sw, {}},
    });
}

TEST(VideoEncoderArgs, SubtitleFilterComesFirst)
{
    const H264Encoder sw = H264Encoder::Software;
    // The expected chains name subs.srt, not this path: the name is fixed and just the extension
    // is kept, in lower case. A path inside a filter chain would need escaping for characters such
    // as colons and quotes.
    const json base = {{"format", "mp4"}, {"subtitles", "/home/a/Talk.SRT"}, {"resolution", "720"}};
    // Copies base for each row, so one row's trim does not reach the next.
    auto trimmed = [&](json trim) {
        json options = base;
        options["trim"] = std::move(trim);
        return options;
    };
    // Shares the subtitles and the height of base, so that the order of all the GIF's filters
    // shows in one row.
    json gif = base;
    gif["format"] = "gif";
    // Subtitles are drawn before the rate and the size change, and in a GIF before the palette, so
    // their colours are counted in it. When the trim starts after 0, the frame times are moved
    // forward by the start so that the lines shown are those of the original times, then set back
    // to begin at 0. The start is written with three decimals, 1/3 as 0.333; a start of 0 or none
    // needs no shift. The vtt row has a dot in its folder name, which must not be taken for the
    // extension.
    expect_cases({
        {"no trim", base, k1080p30, sw, software_h264("subtitles=subs.srt,scale=-2:720", "1935k")},
        {"trim from 0", trimmed({{"start", 0}, {"end", 5}}), k1080p30, sw,
         software_h264("subtitles=subs.srt,scale=-2:720", "1935k")},
        {"trim end only", trimmed({{"end", 5}}), k1080p30, sw,
         software_h264("subtitles=subs.srt,scale=-2:720", "1935k")},
        {"trim start 12.5", trimmed({{"start", 12.5}}), k1080p30, sw,
         software_h264("setpts=PTS+12.500/TB,subtitles=subs.srt,setpts=PTS-STARTPTS,scale=-2:720", "1935k")},
        {"trim start a third", trimmed({{"start", 1.0 / 3}}), k1080p30, sw,
         software_h264("setpts=PTS+0.333/TB,subtitles=subs.srt,setpts=PTS-STARTPTS,scale=-2:720", "1935k")},
        {"gif",
         gif,
         k1080p30,
         sw,
         {"-vf", "subtitles=subs.srt,fps=15,scale=-2:720:flags=lanczos," + kPalette, "-loop", "0"}},
        {"vtt",
         {{"format", "mkv"}, {"subtitles", "c.d/e.vtt"}},
         k1080p30,
         sw,
         software_h264("subtitles=subs.vtt," + kEven, "4355k")},
    });
}

TEST(VideoEncoderArgs, AudioCodecs)
{
    // The codec follows the container. Vorbis gets a quality instead of a bitrate, 192 kbps
    // becoming 6, and WAV and FLAC get neither, as they store the sound without loss. A GIF has no
    // sound, so its list is empty.
    const struct {
        VideoFormat format;
        FfmpegArgs expected;
    } cases[] = {
        {VideoFormat::Mp4, {"-c:a", "aac", "-b:a", "192k"}},
        {VideoFormat::Mkv, {"-c:a", "aac", "-b:a", "192k"}},
        {VideoFormat::Mov, {"-c:a", "aac", "-b:a", "192k"}},
        {VideoFormat::M4a, {"-c:a", "aac", "-b:a", "192k"}},
        {VideoFormat::Webm, {"-c:a", "libopus", "-b:a", "192k"}},
        {VideoFormat::Opus, {"-c:a", "libopus", "-b:a", "192k"}},
        {VideoFormat::Avi, {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {VideoFormat::Mp3, {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {VideoFormat::Ogg, {"-c:a", "libvorbis", "-q:a", "6"}},
        {VideoFormat::Wav, {"-c:a", "pcm_s16le"}},
        {VideoFormat::Flac, {"-c:a", "flac"}},
        {VideoFormat::Gif, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audio_encoder_args(video_format_row(c.format), 192, 2), c.expected) << video_format_name(c.format);
    // A low bitrate is passed on as chosen, not raised.
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::Mp3), 32, 2),
              (FfmpegArgs{"-c:a", "libmp3lame", "-b:a", "32k"}));
}

// libopus takes at most 256 kbps a channel; the other bitrates pass as chosen.
TEST(VideoEncoderArgs, AudioBitrateStaysWithinTheEncodersLimitPerChannel)
{
    // One channel takes 256 at most, so 512 is cut to 256; with two channels the limit is 2 x 256
    // = 512 and the same choice passes whole.
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::Opus), 512, 1),
              (FfmpegArgs{"-c:a", "libopus", "-b:a", "256k"}));
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::Opus), 512, 2),
              (FfmpegArgs{"-c:a", "libopus", "-b:a", "512k"}));
    // WebM uses libopus too, so the limit depends on the encoder, not on the file format.
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::Webm), 320, 1),
              (FfmpegArgs{"-c:a", "libopus", "-b:a", "256k"}));
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::Opus), 96, 1),
              (FfmpegArgs{"-c:a", "libopus", "-b:a", "96k"}));
    // AAC is not held to the Opus limit, so 512 for a single channel stays.
    EXPECT_EQ(audio_encoder_args(video_format_row(VideoFormat::M4a), 512, 1),
              (FfmpegArgs{"-c:a", "aac", "-b:a", "512k"}));
}

// Rounding goes down to the next quality step, so the sound does not aim above the chosen bitrate:
// 499 still gives 9 and 512 gives 10. Under 64 the result is -1, the lowest quality Vorbis has, so
// 32 gives the same as 63.
TEST(VideoEncoderArgs, VorbisQualityIsTheHighestWithinTheBitrate)
{
    EXPECT_EQ(vorbis_quality(32), -1);
    EXPECT_EQ(vorbis_quality(63), -1);
    EXPECT_EQ(vorbis_quality(64), 0);
    EXPECT_EQ(vorbis_quality(128), 4);
    EXPECT_EQ(vorbis_quality(200), 6);
    EXPECT_EQ(vorbis_quality(499), 9);
    EXPECT_EQ(vorbis_quality(512), 10);
}

TEST(VideoEncoderArgs, OutputSampleRateKeepsTheInputsWhereTheEncoderTakesIt)
{
    // A rate the encoder cannot take becomes 48000. MP3 stops at 48000, so 96000 is lowered, and
    // AVI follows it because its sound is MP3. AAC goes up to 96000, so 192000 is lowered. Opus
    // takes 24000 but not 44100, which is therefore raised. An input of 0 means the rate is
    // unknown and gives 48000 even for WAV.
    const struct {
        VideoFormat format;
        std::uint32_t input;
        std::uint32_t expected;
    } cases[] = {
        {VideoFormat::Wav, 44100, 44100},  {VideoFormat::Wav, 192000, 192000}, {VideoFormat::Flac, 96000, 96000},
        {VideoFormat::Ogg, 22050, 22050},  {VideoFormat::M4a, 44100, 44100},   {VideoFormat::Mp4, 96000, 96000},
        {VideoFormat::Mkv, 192000, 48000}, {VideoFormat::Mp3, 22050, 22050},   {VideoFormat::Mp3, 96000, 48000},
        {VideoFormat::Avi, 88200, 48000},  {VideoFormat::Opus, 44100, 48000},  {VideoFormat::Webm, 24000, 24000},
        {VideoFormat::Wav, 0, 48000}, // unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_sample_rate(video_format_row(c.format), c.input), c.expected)
            << video_format_name(c.format) << " from " << c.input;
}

// fps and max_fps lead to different filters: fps brings the frames to that rate, while max_fps
// without fps only drops frames that come too close together. The size is fixed at 1280 x 720,
// which the default filter in the test below relies on.
CompressPlan compress_plan(std::uint32_t video_kbps, std::uint32_t audio_kbps, VideoCodec codec = VideoCodec::H264,
                           std::optional<double> fps = std::nullopt, std::optional<double> max_fps = std::nullopt)
{
    CompressPlan plan;
    plan.width = 1280;
    plan.height = 720;
    plan.video_kbps = video_kbps;
    plan.audio_kbps = audio_kbps;
    plan.codec = codec;
    plan.fps = fps;
    plan.max_fps = max_fps;
    return plan;
}

TEST(CompressPassArgs, WholeCommandLines)
{
    // Passed in by the caller and expected before -i, because FFmpeg applies options to the next
    // file named. After -i they would count for the output.
    const FfmpegArgs guard{"-protocol_whitelist", "file"};
    // The command line around the video codec's arguments.
    // Unless brought to a frame rate, the frames keep their times.
    const auto line = [](std::initializer_list<std::string> middle, bool sound = true,
                         const std::string& filters = "scale=1280:720") {
        FfmpegArgs args{"-hide_banner", "-nostdin", "-y",   "-protocol_whitelist", "file", "-i",
                        "/in/clip.mov", "-map",     "0:v:0"};
        // Only the first audio track is mapped, beside the first video track. Without sound the
        // map must be left out, since FFmpeg stops when a mapped stream does not exist.
        if (sound) args.insert(args.end(), {"-map", "0:a:0"});
        args.insert(args.end(), {"-vf", filters});
        args.insert(args.end(), middle);
        // A chain that begins with select= also gets these: dropping single frames leaves uneven
        // gaps, and a constant rate would fill them again with copies.
        if (!filters.starts_with("fps=")) args.insert(args.end(), {"-fps_mode", "vfr", "-enc_time_base:v", "-1"});
        if (sound) {
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"});
        } else {
            args.emplace_back("-an");
        }
        // The format is named because the output ends in .part, from which FFmpeg could not tell
        // it. +faststart puts the index at the front of the file, and the progress goes to
        // standard output.
        args.insert(args.end(), {"-movflags", "+faststart", "-sn", "-dn", "-f", "mp4", "-progress", "pipe:1",
                                 "-nostats", "/out/.clip.part"});
        return args;
    };
    // For the cap of 30 the least gap is 1/30 - 0.001 = 0.0323, written as 0.032. No frame has
    // been kept before the first one, so prev_selected_t is not a number and isnan lets that frame
    // through. The quotes keep the comma inside gte() from ending the filter. In the odd bitrate
    // row 1001 x 3 / 2 = 1501.5 becomes 1501.
    const struct {
        const char* name;
        CompressPlan plan;
        H264Encoder encoder;
        bool allow_skipped_frames;
        FfmpegArgs expected;
    } cases[] = {
        // The rate limit is 3/2 of the bitrate, remainder dropped, over twice the bitrate.
        {"software", compress_plan(1001, 128), H264Encoder::Software, false,
         line({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "1001k", "-maxrate", "1501k", "-bufsize", "2002k"})},
        // libx264 never drops frames: under its rate limit it raises the quantizer instead.
        {"software, skipping allowed", compress_plan(1001, 128), H264Encoder::Software, true,
         line({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "1001k", "-maxrate", "1501k", "-bufsize", "2002k"})},
        {"nvenc", compress_plan(2000, 128), H264Encoder::Nvenc, true,
         line({"-c:v", "h264_nvenc", "-pix_fmt", "yuv420p", "-preset", "p5", "-b:v", "2000k", "-maxrate", "3000k",
               "-bufsize", "4000k"})},
        {"qsv", compress_plan(2000, 128), H264Encoder::Qsv, false,
         line({"-c:v", "h264_qsv", "-pix_fmt", "nv12", "-b:v", "2000k", "-maxrate", "3000k", "-bufsize", "4000k"})},
        {"no sound", compress_plan(80, 0), H264Encoder::Software, false,
         line({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "80k", "-maxrate", "120k", "-bufsize", "160k"},
              false)},
        // AV1 takes the bitrate alone, whatever the encoder and the skipping flag.
        {"av1 with a frame-rate cap", compress_plan(700, 128, VideoCodec::Av1, 23.976), H264Encoder::Nvenc, true,
         line({"-c:v", "libsvtav1", "-preset", "8", "-pix_fmt", "yuv420p", "-b:v", "700k"}, true,
              "fps=23.976,scale=1280:720")},
        // A source reporting a rate below the cap loses only the frames that come faster:
        // a frame less than 1/30 s (less a millisecond) after the last one kept.
        {"a cap above the reported rate", compress_plan(1001, 128, VideoCodec::H264, std::nullopt, 30),
         H264Encoder::Software, false,
         line({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "1001k", "-maxrate", "1501k", "-bufsize", "2002k"},
              true, "select='isnan(prev_selected_t)+gte(t-prev_selected_t,0.032)',scale=1280:720")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            compress_pass_args("/in/clip.mov", "/out/.clip.part", c.plan, c.encoder, c.allow_skipped_frames, guard),
            c.expected)
            << c.name;
}

TEST(VideoEncoderArgs, FrameRateText)
{
    // The text goes into filters such as fps=29.97, so it carries as many digits as the value
    // needs and no trailing zeros. 1e6 must come out in full rather than with an exponent, and
    // 30000 / 1001 keeps its long fraction instead of being cut to 29.97.
    const struct {
        double fps;
        const char* text;
    } cases[] = {{30, "30"},
                 {29.97, "29.97"},
                 {23.976, "23.976"},
                 {12.5, "12.5"},
                 {0.1, "0.1"},
                 {1e6, "1000000"},
                 {30000.0 / 1001, "29.97002997002997"}};
    for (const auto& c : cases)
        EXPECT_EQ(frame_rate_text(c.fps), c.text);
}

} // namespace
} // namespace ruvo
