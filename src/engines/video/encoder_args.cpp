#include "engines/video/encoder_args.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "engines/programs/program_runner.h"

namespace ruvo
{
namespace
{

// Per quality level, high first.
constexpr std::array<std::string_view, 3> kVp9Crf{"28", "33", "38"};
constexpr std::array<std::string_view, 3> kMpeg4Quantizer{"3", "5", "8"};

// When the probe found no picture the bitrate is sized for 1080p at 30 frames per second.
constexpr std::uint32_t kDefaultWidth = 1920;
constexpr std::uint32_t kDefaultHeight = 1080;
constexpr double kDefaultFps = 30;
constexpr double kGifMaxFps = 15;

// One palette for the whole clip, weighted to what moves; an ordered dither keeps frames
// alike where nothing changed and repaints only the rectangle that did, so the file is
// far smaller than with error diffusion at the same or a better likeness.
constexpr std::string_view kGifPalette = "split[s0][s1];[s0]palettegen=stats_mode=diff[p];[s1][p]paletteuse="
                                         "dither=bayer:bayer_scale=5:diff_mode=rectangle";

// Times closer than this are one time: Matroska keeps them in whole milliseconds.
constexpr double kFrameTimePrecision = 0.001;

// A cap on the frame rate that repeats no frame: a frame less than the cap's frame length
// after the last one kept is left out, and every other keeps its time.
std::string frame_spacing_filter(double max_fps)
{
    return "select='isnan(prev_selected_t)+gte(t-prev_selected_t," + seconds_arg(1 / max_fps - kFrameTimePrecision) +
           ")'";
}

std::size_t level_index(QualityLevel level)
{
    return static_cast<std::size_t>(level);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

// The filter drawing the subtitle file that the video job copied into FFmpeg's working
// folder. A trimmed input starts at its trim point, so the subtitles' clock is moved there
// and back again. An input read from before its trim start is cut after the chain, which
// must hand on the times it was given: the clock is moved back by as much as it was moved.
std::optional<std::string> subtitle_filter(const VideoOptions& options, std::optional<double> sought_to)
{
    if (!options.subtitles) return std::nullopt;
    const std::optional<std::string> extension = subtitle_extension(*options.subtitles);
    if (!extension) return std::nullopt;
    std::string filter = "subtitles=subs." + *extension;
    const double start = options.trim.start.value_or(0);
    if (sought_to && *sought_to < start) {
        if (*sought_to > 0) {
            const std::string shift = seconds_arg(*sought_to);
            filter = "setpts=PTS+" + shift + "/TB," + filter + ",setpts=PTS-" + shift + "/TB";
        }
    } else if (start > 0) {
        filter = "setpts=PTS+" + seconds_arg(start) + "/TB," + filter + ",setpts=PTS-STARTPTS";
    }
    return filter;
}

std::optional<std::uint32_t> target_height(Resolution resolution)
{
    switch (resolution) {
    case Resolution::P1080:
        return 1080;
    case Resolution::P720:
        return 720;
    case Resolution::P480:
        return 480;
    case Resolution::Keep:
        break;
    }
    return std::nullopt;
}

struct Size {
    double width;
    double height;
};

// The encoded picture size: scaled to the target height keeping the aspect (an even width
// of at least 2), or the source cut to even dimensions.
Size output_size(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> scale_to)
{
    if (scale_to) {
        const double half_width = std::round(double(*scale_to) * width / height / 2);
        return {std::max(2.0, 2 * half_width), double(*scale_to)};
    }
    return {double(width / 2 * 2), double(height / 2 * 2)};
}

} // namespace

FfmpegArgs h264_rate_control_args(H264Encoder encoder, bool allow_skipped_frames)
{
    if (encoder == H264Encoder::Nvenc) return {"-preset", "p5"};
    // OpenH264 honours -b:v only with "-rc_mode bitrate", and holds a tight rate by dropping
    // frames only with "-allow_skip_frames 1". libx264, the software encoder on this system,
    // has neither option and needs neither: it switches to average-bitrate mode from -b:v
    // alone, and under a rate limit (-maxrate with -bufsize) it raises the quantizer instead
    // of dropping frames. So the software encoder gets nothing more, like the hardware ones,
    // whether or not skipped frames are allowed.
    static_cast<void>(allow_skipped_frames);
    return {};
}

FfmpegArgs compress_pass_args(const std::filesystem::path& input, const std::filesystem::path& output,
                              const CompressPlan& plan, H264Encoder encoder, bool allow_skipped_frames,
                              const FfmpegArgs& input_guard)
{
    FfmpegArgs args{"-hide_banner", "-nostdin", "-y"};
    append_args(args, input_guard);
    append_args(args, {"-i", path_arg(input), "-map", "0:v:0"});
    if (plan.audio_kbps != 0) append_args(args, {"-map", "0:a:0"});

    // A source that reports a rate above the cap is brought to the cap; one that does not
    // keeps its frames' times, less those that come faster than the cap allows.
    std::vector<std::string> filters;
    if (plan.fps) {
        filters.push_back("fps=" + frame_rate_text(*plan.fps));
    } else if (plan.max_fps) {
        filters.push_back(frame_spacing_filter(*plan.max_fps));
    }
    filters.push_back("scale=" + std::to_string(plan.width) + ":" + std::to_string(plan.height));
    append_args(args, {"-vf", join(filters, ",")});

    const std::uint32_t kbps = plan.video_kbps;
    if (plan.codec == VideoCodec::Av1) {
        append_args(args, av1_encoder_args(true, kbps, 0));
    } else {
        append_args(args, {"-c:v", h264_encoder_name(encoder), "-pix_fmt", h264_pixel_format(encoder)});
        append_args(args, h264_rate_control_args(encoder, allow_skipped_frames));
        append_args(args, {"-b:v", bitrate_arg(kbps), "-maxrate", bitrate_arg(kbps * 3 / 2), "-bufsize",
                           bitrate_arg(kbps * 2)});
    }
    if (!plan.fps) append_args(args, kept_frame_times_args());

    if (plan.audio_kbps != 0) {
        append_args(args, {"-c:a", "aac", "-b:a", bitrate_arg(plan.audio_kbps)});
    } else {
        args.emplace_back("-an");
    }
    append_args(args, {"-movflags", "+faststart", "-sn", "-dn", "-f", "mp4"});
    append_progress_output(args, output);
    return args;
}

FfmpegArgs kept_frame_times_args()
{
    return {"-fps_mode", "vfr", "-enc_time_base:v", "-1"};
}

FfmpegArgs av1_encoder_args(bool bitrate_mode, std::uint32_t kbps, std::uint32_t crf)
{
    FfmpegArgs args{"-c:v", "libsvtav1", "-preset", "8", "-pix_fmt", "yuv420p"};
    if (bitrate_mode) {
        append_args(args, {"-b:v", bitrate_arg(kbps)});
    } else {
        append_args(args, {"-crf", std::to_string(crf)});
    }
    return args;
}

FfmpegArgs audio_encoder_args(const VideoFormatRow& format, std::uint32_t kbps, std::uint32_t channels)
{
    if (!format.carries_sound()) return {};
    const AudioEncoding* audio = format.audio;
    FfmpegArgs args{"-c:a", std::string(audio->encoder)};
    switch (audio->rate_control) {
    case AudioRateControl::None:
        break;
    case AudioRateControl::Bitrate: {
        const std::uint32_t limit = audio->max_kbps_per_channel * std::max<std::uint32_t>(1, channels);
        append_args(args, {"-b:a", bitrate_arg(limit == 0 ? kbps : std::min(kbps, limit))});
        break;
    }
    case AudioRateControl::Quality:
        append_args(args, {"-q:a", std::to_string(vorbis_quality(kbps))});
        break;
    }
    return args;
}

int vorbis_quality(std::uint32_t kbps)
{
    // libvorbis's usual bitrate of each quality from 0 to 10, for stereo at 44.1 kHz;
    // quality -1 is about 45 kbps.
    constexpr std::array<std::uint32_t, 11> kUsualKbps{64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
    int quality = -1;
    for (std::size_t q = 0; q < kUsualKbps.size() && kUsualKbps[q] <= kbps; ++q)
        quality = static_cast<int>(q);
    return quality;
}

std::uint32_t output_sample_rate(const VideoFormatRow& format, std::uint32_t input_rate)
{
    const AudioEncoding* audio = format.audio;
    if (input_rate == 0 || !format.carries_sound()) return kUsualSampleRate;
    const std::span<const std::uint32_t> rates = audio->sample_rates;
    if (rates.empty() || std::find(rates.begin(), rates.end(), input_rate) != rates.end()) return input_rate;
    return kUsualSampleRate;
}

FfmpegArgs video_encoder_args(const VideoPlan& plan, const std::optional<VideoStreamInfo>& video, H264Encoder encoder,
                              std::optional<double> sought_to)
{
    if (plan.format.audio_only()) return {};
    const VideoOptions& options = plan.options;
    const std::uint32_t width = video ? video->width : kDefaultWidth;
    const std::uint32_t height = video ? video->height : kDefaultHeight;
    const double source_fps = video && video->fps ? *video->fps : kDefaultFps;
    std::optional<std::uint32_t> scale_to = target_height(options.resolution);
    // A smaller source is never scaled up.
    if (scale_to && height <= *scale_to) scale_to.reset();

    std::vector<std::string> filters;
    if (std::optional<std::string> subtitles = subtitle_filter(options, sought_to))
        filters.push_back(std::move(*subtitles));

    if (plan.format.video == VideoEncoding::Gif) {
        filters.push_back("fps=" + frame_rate_text(options.fps.value_or(std::min(source_fps, kGifMaxFps))));
        if (scale_to) filters.push_back("scale=-2:" + std::to_string(*scale_to) + ":flags=lanczos");
        filters.emplace_back(kGifPalette);
        return {"-vf", join(filters, ","), "-loop", "0"};
    }

    if (options.fps) filters.push_back("fps=" + frame_rate_text(*options.fps));
    filters.push_back(scale_to ? "scale=-2:" + std::to_string(*scale_to) : std::string(kEvenSizeFilter));
    FfmpegArgs args{"-vf", join(filters, ",")};

    const auto* bitrate = std::get_if<QualityByBitrate>(&options.quality);
    const QualityLevel level = bitrate ? QualityLevel::Medium : std::get<QualityByLevel>(options.quality).level;
    if (options.codec == VideoCodec::Av1) {
        append_args(args, av1_encoder_args(bitrate != nullptr, bitrate ? bitrate->kbps : 0,
                                           28 + 7 * std::uint32_t(level_index(level))));
        return args;
    }

    switch (plan.format.video) {
    case VideoEncoding::Vp9:
        append_args(
            args, {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4"});
        if (bitrate) {
            append_args(args, {"-b:v", bitrate_arg(bitrate->kbps)});
        } else {
            append_args(args, {"-crf", kVp9Crf.at(level_index(level)), "-b:v", "0"});
        }
        break;
    case VideoEncoding::Mpeg4:
        append_args(args, {"-c:v", "mpeg4", "-vtag", "xvid"});
        if (bitrate) {
            append_args(args, {"-b:v", bitrate_arg(bitrate->kbps)});
        } else {
            append_args(args, {"-q:v", kMpeg4Quantizer.at(level_index(level))});
        }
        break;
    case VideoEncoding::H264: {
        append_args(args, {"-c:v", h264_encoder_name(encoder), "-pix_fmt", h264_pixel_format(encoder)});
        append_args(args, h264_rate_control_args(encoder));
        const Size size = output_size(width, height, scale_to);
        const std::uint32_t kbps =
            bitrate ? bitrate->kbps : h264_kbps(size.width, size.height, options.fps.value_or(source_fps), level);
        append_args(args, {"-b:v", bitrate_arg(kbps)});
        break;
    }
    case VideoEncoding::None:
    case VideoEncoding::Gif:
        break; // answered above
    }
    return args;
}

} // namespace ruvo
