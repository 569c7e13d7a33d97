#include "engines/recorder/recording_args.h"

#include <algorithm>

#include "engines/programs/ffmpeg.h"
#include "engines/programs/program_runner.h"

namespace ruvo
{
namespace
{

using Args = FfmpegArgs;

constexpr std::uint32_t kWindowCameraHeight = 240;
constexpr std::uint32_t kSmallestCameraHeight = 96;

std::string flag(bool on)
{
    return on ? "1" : "0";
}

std::string even_size(const RecordArea& area)
{
    return std::to_string(area.width & ~1U) + "x" + std::to_string(area.height & ~1U);
}

// Adds the screen input; answers the video filter that makes the picture ready to encode.
std::string append_screen_input(Args& args, const SegmentInput& input)
{
    const RecordOptions& options = input.options;
    const std::string fps = std::to_string(options.fps);
    const auto area = source_area(options.source);
    if (input.backend == CaptureBackend::Ddagrab && area) {
        append_args(args, {"-f", "lavfi", "-i",
                           "ddagrab=output_idx=0:framerate=" + fps + ":draw_mouse=" + flag(options.cursor) +
                               ":offset_x=" + std::to_string(area->x) + ":offset_y=" + std::to_string(area->y) +
                               ":video_size=" + even_size(*area)});
        return "hwdownload,format=bgra," + std::string(kEvenSizeFilter);
    }
    if (input.backend == CaptureBackend::X11grab) {
        // X11 grabs a window as the area its frame covers.
        const RecordArea grabbed = area ? *area : input.window_area.value_or(RecordArea{});
        append_args(args, {"-f", "x11grab", "-framerate", fps, "-draw_mouse", flag(options.cursor), "-video_size",
                           even_size(grabbed), "-i",
                           input.display + "+" + std::to_string(grabbed.x) + "," + std::to_string(grabbed.y)});
        return std::string(kEvenSizeFilter);
    }
    append_args(args, {"-f", "gdigrab", "-framerate", fps, "-draw_mouse", flag(options.cursor)});
    if (area) {
        append_args(args, {"-offset_x", std::to_string(area->x), "-offset_y", std::to_string(area->y), "-video_size",
                           even_size(*area), "-i", "desktop"});
    } else {
        append_args(args, {"-i", "title=" + std::get<WindowSource>(options.source).title});
    }
    return std::string(kEvenSizeFilter);
}

void append_camera_input(Args& args, const SegmentInput& input)
{
    if (input.backend == CaptureBackend::X11grab) {
        append_args(args, {"-f", "v4l2", "-i", path_arg(input.camera_device)});
    } else {
        append_args(args, {"-f", "dshow", "-rtbufsize", "256M", "-i", "video=" + *input.options.camera});
    }
}

void append_encoder(Args& args, const SegmentInput& input)
{
    append_args(args, {"-c:v", std::string(h264_encoder_name(input.encoder)), "-pix_fmt",
                       std::string(h264_pixel_format(input.encoder))});
    // libx264 at its default speed falls behind a live screen, and by default holds
    // frames back for look-ahead, so the first one would be reported long after the
    // grab began: the segment would hold more than the recording's clock counts.
    if (input.encoder == H264Encoder::Software) append_args(args, {"-preset", "veryfast", "-tune", "zerolatency"});
    append_args(args, {"-b:v", input.options.fps == 60 ? "16000k" : "10000k"});
}

} // namespace

std::uint32_t camera_height(const Source& source)
{
    const auto area = source_area(source);
    if (!area) return kWindowCameraHeight;
    return std::max(area->height / 8 * 2, kSmallestCameraHeight);
}

std::vector<std::string> build_recording_args(const SegmentInput& input, const std::filesystem::path& segment)
{
    Args args{"-hide_banner", "-y"};
    const std::string filter = append_screen_input(args, input);
    if (input.options.camera) {
        append_camera_input(args, input);
        append_args(args,
                    {"-filter_complex",
                     "[0:v]" + filter + "[scr];[1:v]scale=-2:" + std::to_string(camera_height(input.options.source)) +
                         ",format=yuv420p[cam];[scr][cam]overlay=W-w-24:H-h-24:shortest=1[v]",
                     "-map", "[v]"});
    } else {
        append_args(args, {"-vf", filter});
    }
    append_encoder(args, input);
    append_args(args, {"-f", "matroska"});
    // Progress every tenth of a second, so the clock starts close to the first frame.
    if (input.backend == CaptureBackend::X11grab) append_args(args, {"-stats_period", "0.1"});
    append_progress_output(args, segment);
    return args;
}

} // namespace ruvo
