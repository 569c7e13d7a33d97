/*
 * Builds ffmpeg command lines for capturing the screen and for joining the captured pieces, and
 * reads the progress ffmpeg prints while it runs. Capture is checked once per form, from one input
 * record that holds the source, backend, encoder and optional camera. Each capture writes a
 * Matroska segment; the join then lists the segments in a text file, copies their video untouched
 * and adds up to two sound tracks. Argument lists are compared whole, because ffmpeg applies
 * options to the next input or output and a moved option changes its meaning.
 */
#include "engines/recorder/recording_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/recorder/recording_join.h"
#include "engines/recorder/segment_progress.h"

namespace ruvo
{
namespace
{

using Args = std::vector<std::string>;

// Unlike the join, a capture does not pass -nostdin, so ffmpeg goes on reading its standard input
// while it records.
const Args kPreamble{"-hide_banner", "-y"};
// Rounds both sides down to even numbers, which yuv420p and nv12 need; a window can have an odd
// size.
const std::string kScale = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
const std::string kSegment = "/tmp/work/seg001.mkv";
const Args kOutput{"-f", "matroska", "-progress", "pipe:1", "-nostats", kSegment};
// X11 captures also ask for progress every 0.1 s, where ffmpeg's default is half a second.
const Args kX11Output{"-f", "matroska", "-stats_period", "0.1", "-progress", "pipe:1", "-nostats", kSegment};

Args joined(std::initializer_list<Args> groups)
{
    Args all;
    for (const Args& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// Sets the display for each backend, though only the x11grab cases expect it in their arguments.
SegmentInput input(Source source, CaptureBackend backend, std::uint32_t fps = 30,
                   H264Encoder encoder = H264Encoder::Nvenc)
{
    SegmentInput in;
    in.options.source = std::move(source);
    in.options.fps = fps;
    in.backend = backend;
    in.encoder = encoder;
    in.display = ":0";
    return in;
}

// The camera sits in the lower right corner, 24 pixels from both edges. The width of -2 keeps its
// proportions and stays even, and shortest=1 ends the picture when either input ends.
std::string camera_graph(const std::string& filter, int height)
{
    return "[0:v]" + filter + "[scr];[1:v]scale=-2:" + std::to_string(height) +
           ",format=yuv420p[cam];[scr][cam]overlay=W-w-24:H-h-24:shortest=1[v]";
}

// Each case changes a few settings of the same input record, so the expected lists show which
// arguments depend on them.
TEST(RecordingArgs, BuildsEachCaptureForm)
{
    // Odd on purpose: 801x601 must be requested as 800x600.
    const RegionSource region{{100, 50, 801, 601}};
    SegmentInput window_camera =
        input(WindowSource{"My Notes - Editor"}, CaptureBackend::Gdigrab, 60, H264Encoder::Software);
    window_camera.options.camera = "USB Camera";
    // A monitor left of the primary one has a negative x, which must reach gdigrab with its sign.
    SegmentInput left_monitor =
        input(ScreenSource{{-1920, 0, 1920, 1080}}, CaptureBackend::Gdigrab, 30, H264Encoder::Qsv);
    left_monitor.options.cursor = false;
    SegmentInput x11_camera =
        input(RegionSource{{10, 20, 641, 1440}}, CaptureBackend::X11grab, 30, H264Encoder::Software);
    x11_camera.options.camera = "Integrated Camera";
    // On X11 the camera is opened by this device path, while gdigrab captures pass the camera's
    // name to dshow.
    x11_camera.camera_device = "/dev/video2";
    SegmentInput x11_window = input(WindowSource{"Notes"}, CaptureBackend::X11grab);
    // An X11 window is recorded as the area it covers, so its title does not appear in the
    // arguments and the odd width 501 becomes 500.
    x11_window.window_area = RecordArea{40, 60, 501, 300};
    x11_window.options.cursor = false;

    const Args nvenc{"-c:v", "h264_nvenc", "-pix_fmt", "yuv420p", "-b:v", "10000k"};
    // Only the software encoder gets a preset and a tune. The bitrate follows the frame rate:
    // 10000k at 30 fps and 16000k at 60.
    const Args x264_30{"-c:v",     "libx264", "-pix_fmt",    "yuv420p", "-preset",
                       "veryfast", "-tune",   "zerolatency", "-b:v",    "10000k"};
    const struct {
        const char* name;
        SegmentInput in;
        Args expected;
    } cases[] = {
        {"desktop duplication", input(region, CaptureBackend::Ddagrab),
         joined({kPreamble,
                 {"-f", "lavfi", "-i",
                  "ddagrab=output_idx=0:framerate=30:draw_mouse=1:offset_x=100:offset_y=50:video_size=800x600"},
                 {"-vf", "hwdownload,format=bgra," + kScale},
                 nvenc,
                 kOutput})},
        {"gdi after the lowering", input(region, CaptureBackend::Gdigrab),
         joined({kPreamble,
                 {"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "1", "-offset_x", "100", "-offset_y", "50",
                  "-video_size", "800x600", "-i", "desktop"},
                 {"-vf", kScale},
                 nvenc,
                 kOutput})},
        {"window with a camera at 60 fps", window_camera,
         joined({kPreamble,
                 {"-f", "gdigrab", "-framerate", "60", "-draw_mouse", "1", "-i", "title=My Notes - Editor"},
                 {"-f", "dshow", "-rtbufsize", "256M", "-i", "video=USB Camera"},
                 {"-filter_complex", camera_graph(kScale, 240), "-map", "[v]"},
                 {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-tune", "zerolatency", "-b:v",
                  "16000k"},
                 kOutput})},
        {"monitor left of the primary", left_monitor,
         joined({kPreamble,
                 {"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "0", "-offset_x", "-1920", "-offset_y", "0",
                  "-video_size", "1920x1080", "-i", "desktop"},
                 {"-vf", kScale},
                 {"-c:v", "h264_qsv", "-pix_fmt", "nv12", "-b:v", "10000k"},
                 kOutput})},
        {"x11 area with a camera", x11_camera,
         joined({kPreamble,
                 {"-f", "x11grab", "-framerate", "30", "-draw_mouse", "1", "-video_size", "640x1440", "-i", ":0+10,20"},
                 {"-f", "v4l2", "-i", "/dev/video2"},
                 {"-filter_complex", camera_graph(kScale, 360), "-map", "[v]"},
                 x264_30,
                 kX11Output})},
        {"x11 window by its frame", x11_window,
         joined({kPreamble,
                 {"-f", "x11grab", "-framerate", "30", "-draw_mouse", "0", "-video_size", "500x300", "-i", ":0+40,60"},
                 {"-vf", kScale},
                 nvenc,
                 kX11Output})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_recording_args(c.in, kSegment), c.expected) << c.name;
}

// The camera takes a quarter of the area's height, rounded down to an even number and never below
// 96.
TEST(RecordingArgs, CameraHeightFollowsTheArea)
{
    // 391 / 4 is 97 in whole numbers and becomes 96, while 392 / 4 is 98 and stays. 300 / 4 is 75
    // and is lifted to 96. A window source carries no size, so it gets 240.
    const struct {
        Source source;
        std::uint32_t height;
    } cases[] = {
        {RegionSource{{0, 0, 100, 1080}}, 270},
        {RegionSource{{0, 0, 100, 720}}, 180},
        {RegionSource{{0, 0, 100, 391}}, 96},
        {RegionSource{{0, 0, 100, 392}}, 98},
        {RegionSource{{0, 0, 100, 300}}, 96},
        {ScreenSource{{0, 0, 100, 1440}}, 360},
        {WindowSource{"x"}, 240},
    };
    for (const auto& c : cases)
        EXPECT_EQ(camera_height(c.source), c.height) << c.height;
}

// A line counts only if the key stands at its very start and the rest is one whole number, so
// "12a" and a lone plus sign give nothing.
TEST(RecordingArgs, ProgressLinesThatMeanAFrame)
{
    // Spaces or a plus before the number and a carriage return after it are accepted. The largest
    // 64-bit value is read exactly; one more gives no value instead of wrapping to 0.
    const struct {
        const char* line;
        std::optional<std::uint64_t> frames;
    } cases[] = {
        {"frame=12", 12},
        {"frame=  12", 12},
        {"frame=+5", 5},
        {"frame=12\r", 12},
        {"frame=0", 0},
        {"frame=18446744073709551615", 18446744073709551615ULL},
        {"frame=18446744073709551616", std::nullopt},
        {"frame=", std::nullopt},
        {"frame=-1", std::nullopt},
        {"frame=12a", std::nullopt},
        {"frame=+", std::nullopt},
        {"fps=12", std::nullopt},
        {" frame=12", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_frame_count(c.line), c.frames) << c.line;
    EXPECT_EQ(progress_out_time_us("out_time_us=1266667"), 1266667);
    // Times are signed, so a negative one is a value, unlike a negative frame count.
    EXPECT_EQ(progress_out_time_us("out_time_us=-9223372036854775807\r"), -9223372036854775807LL);
    // ffmpeg prints N/A when it has no time yet; that must not be read as zero.
    EXPECT_EQ(progress_out_time_us("out_time_us=N/A"), std::nullopt);
    EXPECT_EQ(progress_out_time_us("out_time_ms=1266667"), std::nullopt);
}

TEST(RecordingArgs, JoinsWithTheSoundTracks)
{
    // The concat reader refuses absolute paths unless it is given -safe 0, and the list holds such
    // paths.
    const Args head{"-hide_banner", "-nostdin", "-y", "-f", "concat", "-safe", "0", "-i", "/w/segments.txt"};
    const Args tail{"-movflags", "+faststart", "-f", "mp4", "/out/.part"};
    // Sound is encoded to AAC while the video is copied, and -shortest ends the file with the
    // shorter of the two.
    const Args sound{"-c:a", "aac", "-b:a", "192k", "-shortest"};
    // With no sound tracks, -an replaces the sound options and no filter graph is needed.
    EXPECT_EQ(join_segments_args("/w/segments.txt", {}, "/out/.part"),
              joined({head, {"-map", "0:v:0", "-an", "-c:v", "copy"}, tail}));
    // The segment list is input 0, so the first sound file is input 1. A single track is only
    // brought to stereo, without a mixer.
    EXPECT_EQ(join_segments_args("/w/segments.txt", {"/w/mic.wav"}, "/out/.part"),
              joined({head,
                      {"-i", "/w/mic.wav", "-map", "0:v:0", "-filter_complex", "[1:a]aformat=channel_layouts=stereo[a]",
                       "-map", "[a]", "-c:v", "copy"},
                      sound,
                      tail}));
    // normalize=0 keeps both tracks at their own level, as amix would otherwise turn its inputs
    // down. duration=longest lets the mix run on after the shorter track ends.
    EXPECT_EQ(join_segments_args("/w/segments.txt", {"/w/mic.wav", "/w/system.wav"}, "/out/.part"),
              joined({head,
                      {"-i", "/w/mic.wav", "-i", "/w/system.wav", "-map", "0:v:0", "-filter_complex",
                       "[1:a]aformat=channel_layouts=stereo[s1];[2:a]aformat=channel_layouts=stereo[s2];"
                       "[s1][s2]amix=inputs=2:duration=longest:normalize=0[a]",
                       "-map", "[a]", "-c:v", "copy"},
                      sound,
                      tail}));
}

TEST(RecordingArgs, ConcatListQuotesEveryPath)
{
    // Nothing can be escaped inside single quotes, so an apostrophe closes the quote, is written
    // with a backslash, and opens the quote again.
    EXPECT_EQ(concat_line("/home/O'Neil/seg001.mkv"), "file '/home/O'\\''Neil/seg001.mkv'\n");
    EXPECT_EQ(concat_list({"/w/seg001.mkv", "/w/seg002.mkv"}), "file '/w/seg001.mkv'\nfile '/w/seg002.mkv'\n");
    EXPECT_EQ(concat_list({}), "");
}

} // namespace
} // namespace ruvo
