// The built argument lists run on Debian's FFmpeg: every encoder and option they name
// exists there, and the output holds the expected streams.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engines/video/encoder_args.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::checked_tool;
using testing::ScratchDir;

// The clip is made once and shared by the tests of this suite. They only read it, and each output
// in the folder has its own name, so the tests do not depend on their order.
class EncoderArgsOnFfmpeg : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before clip() is called, since clip() reads its path through
        // folder_.
        folder_ = std::make_unique<ScratchDir>();
        testing::make_short_clip(clip());
    }
    // Destroys the folder object when the suite ends instead of leaving it to the program's exit.
    static void TearDownTestSuite() { folder_.reset(); }

    static std::filesystem::path clip() { return folder_->path() / "clip.mp4"; }

    // Converts the clip with the given encoder arguments; the codec names of the output's streams.
    static std::string convert(const std::string& name, const FfmpegArgs& encoder_args)
    {
        const std::filesystem::path output = folder_->path() / name;
        // Errors alone are logged, and -nostdin keeps FFmpeg from reading the test runner's input.
        FfmpegArgs args{"-hide_banner", "-nostdin", "-v", "error", "-y", "-i", clip().native()};
        args.insert(args.end(), encoder_args.begin(), encoder_args.end());
        // Subtitle and data streams are left out so that the stream list holds just picture and
        // sound. No -f is given, so FFmpeg picks the container from the extension in the output's
        // name.
        args.insert(args.end(), {"-sn", "-dn", output.native()});
        checked_tool("ffmpeg", args);
        // Prints one line per stream without a section name, such as "h264" then "aac". ffprobe
        // names the codec, not the encoder, so libmp3lame shows up as mp3 and libopus as opus.
        return checked_tool("ffprobe",
                            {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", output.native()});
    }

    static inline std::unique_ptr<ScratchDir> folder_;
};

TEST_F(EncoderArgsOnFfmpeg, VideoFormatsEncode)
{
    // Given by hand rather than probed; it feeds the choice of filters and the bitrate.
    const std::optional<VideoStreamInfo> probed = VideoStreamInfo{"h264", 320, 240, 25.0};
    const struct {
        const char* output;
        json options;
        const char* streams;
    } cases[] = {
        {"h264.mp4", {{"format", "mp4"}}, "h264\naac\n"},
        {"h264-bitrate.mkv",
         {{"format", "mkv"}, {"quality", {{"mode", "bitrate"}, {"kbps", 400}}}, {"fps", 12}},
         "h264\naac\n"},
        {"h264.mov", {{"format", "mov"}, {"quality", {{"mode", "quality"}, {"level", "high"}}}}, "h264\naac\n"},
        {"vp9.webm", {{"format", "webm"}}, "vp9\nopus\n"},
        {"vp9-bitrate.webm", {{"format", "webm"}, {"quality", {{"mode", "bitrate"}, {"kbps", 300}}}}, "vp9\nopus\n"},
        {"av1.mkv", {{"format", "mkv"}, {"codec", "av1"}}, "av1\naac\n"},
        {"av1-bitrate.webm",
         {{"format", "webm"}, {"codec", "av1"}, {"quality", {{"mode", "bitrate"}, {"kbps", 300}}}},
         "av1\nopus\n"},
        {"mpeg4.avi", {{"format", "avi"}, {"quality", {{"mode", "quality"}, {"level", "low"}}}}, "mpeg4\nmp3\n"},
        {"mpeg4-bitrate.avi", {{"format", "avi"}, {"quality", {{"mode", "bitrate"}, {"kbps", 500}}}}, "mpeg4\nmp3\n"},
    };
    for (const auto& c : cases) {
        const VideoPlan plan = parse_video_plan(c.options);
        // The software encoder is used because the others need particular hardware or a particular
        // system.
        FfmpegArgs args = video_encoder_args(plan, probed, H264Encoder::Software);
        const FfmpegArgs audio = audio_encoder_args(plan.format, plan.options.audio_kbps, 2);
        args.insert(args.end(), audio.begin(), audio.end());
        EXPECT_EQ(convert(c.output, args), c.streams) << c.output;
    }
}

TEST_F(EncoderArgsOnFfmpeg, GifEncodesScaledAndLooping)
{
    const VideoPlan plan = parse_video_plan({{"format", "gif"}, {"resolution", "480"}});
    // Probed as taller than the target, so the chain scales it down.
    const std::optional<VideoStreamInfo> probed = VideoStreamInfo{"h264", 640, 960, 25.0};
    FfmpegArgs args = video_encoder_args(plan, probed, H264Encoder::Software);
    // video_encoder_args covers the picture alone, so the sound is switched off here, as the GIF
    // should hold a single stream.
    args.emplace_back("-an");
    EXPECT_EQ(convert("clip.gif", args), "gif\n");
    const std::string size = checked_tool("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                                      "csv=p=0", (folder_->path() / "clip.gif").native()});
    // 320 x 240 scaled to a height of 480 keeps its aspect.
    EXPECT_EQ(size, "640,480\n");
}

// Each pass of the compressor, run as built: the picture size, the frame-rate cap and
// the streams come out as planned.
TEST_F(EncoderArgsOnFfmpeg, CompressPassesEncode)
{
    // Fills a plan directly, without the planner, so each row sets just what it tests. 160 x 120
    // differs from the clip's 320 x 240, so an unscaled output would show.
    const auto plan = [](VideoCodec codec, std::uint32_t audio_kbps, std::optional<double> fps) {
        CompressPlan p;
        p.width = 160;
        p.height = 120;
        p.video_kbps = 200;
        p.audio_kbps = audio_kbps;
        p.codec = codec;
        p.fps = fps;
        return p;
    };
    // ffprobe prints rates as fractions: 25/2 is the cap of 12.5. A sound stream has no width or
    // height, so its line is the codec and 0/0; with an audio bitrate of 0 there is no such line.
    const struct {
        const char* output;
        CompressPlan plan;
        bool allow_skipped_frames;
        const char* streams;
    } cases[] = {
        {"pass.mp4", plan(VideoCodec::H264, 64, std::nullopt), false, "h264,160,120,25/1\naac,0/0\n"},
        {"last-pass.mp4", plan(VideoCodec::H264, 0, 12.5), true, "h264,160,120,25/2\n"},
        {"av1-pass.mp4", plan(VideoCodec::Av1, 64, std::nullopt), true, "av1,160,120,25/1\naac,0/0\n"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path output = folder_->path() / c.output;
        // The last argument holds extra options for the input; a local test clip needs none.
        FfmpegArgs args = compress_pass_args(clip(), output, c.plan, H264Encoder::Software, c.allow_skipped_frames, {});
        // Goes in after the first argument, ahead of the input, so that it quiets the whole run
        // and the rest of the command stays as built.
        args.insert(args.begin() + 1, {"-v", "error"});
        checked_tool("ffmpeg", args);
        EXPECT_EQ(
            checked_tool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height,avg_frame_rate",
                                     "-of", "csv=p=0", output.native()}),
            c.streams)
            << c.output;
    }
}

TEST_F(EncoderArgsOnFfmpeg, AudioFormatsEncode)
{
    const struct {
        VideoFormat format;
        const char* output;
        const char* codec;
    } cases[] = {
        {VideoFormat::Mp3, "a.mp3", "mp3\n"},       {VideoFormat::M4a, "a.m4a", "aac\n"},
        {VideoFormat::Wav, "a.wav", "pcm_s16le\n"}, {VideoFormat::Flac, "a.flac", "flac\n"},
        {VideoFormat::Ogg, "a.ogg", "vorbis\n"},    {VideoFormat::Opus, "a.opus", "opus\n"},
    };
    for (const auto& c : cases) {
        // Drops the picture, which FFmpeg might otherwise add to an audio container that can hold
        // one.
        FfmpegArgs args{"-vn"};
        const FfmpegArgs audio = audio_encoder_args(video_format_row(c.format), 96, 2);
        // The 96 kbps has no effect on WAV and FLAC, whose arguments carry no bitrate.
        args.insert(args.end(), audio.begin(), audio.end());
        EXPECT_EQ(convert(c.output, args), c.codec) << c.output;
    }
}

} // namespace
} // namespace ruvo
