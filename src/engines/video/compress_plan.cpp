#include "engines/video/compress_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"

namespace ruvo
{
namespace
{

constexpr double kDefaultFps = 30;
// Per quality level, high first: the same bits per pixel as a conversion's H.264 bitrate.
constexpr std::array<double, 3> kBitsPerPixel{0.10, 0.07, 0.045};
constexpr double kMinVideoKbps = 300;
constexpr double kMaxVideoKbps = 50000;
constexpr std::uint32_t kMinSqueezedAudioKbps = 48;
// Below this many bits per pixel a target size is better spent on a smaller picture.
constexpr double kMinBitsPerPixel = 0.04;
constexpr std::array<std::uint32_t, 5> kHeightLadder{1080, 720, 540, 480, 360};
constexpr std::uint32_t kLowestLadderHeight = 360;
constexpr double kContainerOverhead = 1.01;

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

std::uint32_t to_u32(double value)
{
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::uint64_t to_u64(double value)
{
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// A picture never narrower or lower than 2 pixels: FFmpeg's scale filter reads 0 as
// "keep the input's size", which H.264 cannot take when that is odd.
std::uint32_t even_at_least_two(std::uint32_t value)
{
    return std::max<std::uint32_t>(2, value / 2 * 2);
}

// The source scaled to `height`, keeping its aspect with an even width.
Size scaled_to(std::uint32_t height, const VideoStreamInfo& source)
{
    const double half_width = std::round(double(height) * source.width / source.height * 0.5);
    const std::uint32_t width = to_u32(half_width) * 2;
    return {even_at_least_two(width), even_at_least_two(height)};
}

Size planned_size(const VideoStreamInfo& source, std::optional<std::uint32_t> max_height)
{
    // A source no taller than the limit is never scaled up.
    if (max_height && *max_height < source.height) return scaled_to(*max_height, source);
    return {even_at_least_two(source.width), even_at_least_two(source.height)};
}

double kbps_at(double bits_per_pixel, const Size& size, double fps)
{
    return fps * (size.height * (size.width * bits_per_pixel)) / 1000;
}

std::uint32_t clamped_kbps(double kbps)
{
    return static_cast<std::uint32_t>(std::round(std::clamp(kbps, kMinVideoKbps, kMaxVideoKbps)));
}

double bits_per_pixel(std::uint32_t kbps, const Size& size, double fps)
{
    return kbps * 1000.0 / (double(size.height) * size.width * fps);
}

// A too-low bitrate for the picture steps down the height ladder, never below its last rung.
Size fit_to_bitrate(Size size, const VideoStreamInfo& source, std::uint32_t kbps, double fps, bool& downscaled)
{
    while (bits_per_pixel(kbps, size, fps) < kMinBitsPerPixel && size.height > kLowestLadderHeight) {
        const auto lower = std::find_if(kHeightLadder.begin(), kHeightLadder.end(),
                                        [&](std::uint32_t rung) { return rung < size.height; });
        size = scaled_to(*lower, source);
        downscaled = true;
    }
    return size;
}

std::uint32_t squeezed_audio(std::uint32_t total_kbps, std::uint32_t audio_kbps)
{
    if (total_kbps >= 4 * std::uint64_t(audio_kbps)) return audio_kbps;
    // A quarter of the total, at least 48 kbps but never more than asked for: an asked
    // rate below 48 stays as it is.
    return std::clamp(total_kbps / 4, std::min(kMinSqueezedAudioKbps, audio_kbps), audio_kbps);
}

void plan_for_size(CompressPlan& plan, const MediaInfo& probe, const CompressOptions& options, double mb,
                   const VideoStreamInfo& source, double fps)
{
    if (!probe.duration)
        throw EngineError::unsupported("the length of this video is unknown, so a target size cannot be used");
    const double seconds = *probe.duration;
    const std::uint32_t total = to_u32(mb * 8000 * kCompressStreamShare / seconds);
    if (probe.audio) plan.audio_kbps = squeezed_audio(total, options.audio_kbps);
    const std::uint32_t room = plan.audio_kbps >= total ? 0 : total - plan.audio_kbps;
    if (room < kMinTargetVideoKbps) {
        const double needed =
            std::ceil(seconds * (plan.audio_kbps + kMinTargetVideoKbps) / 8000 / kCompressStreamShare);
        throw EngineError::invalid_options(megabytes_text(mb) +
                                           " MB is too small for a video this long; try at least " +
                                           megabytes_text(needed) + " MB");
    }
    // A roomy target never gets more than the high quality level would use.
    const Size size{plan.width, plan.height};
    plan.video_kbps = std::min(room, clamped_kbps(kbps_at(kBitsPerPixel[0], size, fps)));
    const Size fitted = fit_to_bitrate(size, source, plan.video_kbps, fps, plan.downscaled);
    plan.width = fitted.width;
    plan.height = fitted.height;
}

CompressPlan kept_source(CompressPlan plan, std::uint64_t source_bytes)
{
    plan.keeps_source = true;
    plan.est_bytes = source_bytes;
    return plan;
}

} // namespace

CompressPlan plan_compression(const MediaInfo& probe, const CompressOptions& options)
{
    if (!probe.video) throw EngineError::unsupported("this file has no video track");
    const VideoStreamInfo& source = *probe.video;
    if (source.width == 0 || source.height == 0)
        throw EngineError::unsupported("the picture size of this video is unknown");
    refuse_oversized_picture(probe);

    CompressPlan plan;
    plan.codec = options.codec;
    plan.source_bytes = probe.size;
    plan.max_fps = options.max_fps;
    double fps = source.fps.value_or(kDefaultFps);
    if (options.max_fps && fps > *options.max_fps) {
        fps = *options.max_fps;
        plan.fps = fps;
    }
    const Size size = planned_size(source, options.max_height);
    plan.width = size.width;
    plan.height = size.height;
    if (probe.audio) plan.audio_kbps = options.audio_kbps;

    if (const auto* quality = std::get_if<CompressToQuality>(&options.mode)) {
        plan.video_kbps = clamped_kbps(kbps_at(kBitsPerPixel.at(static_cast<std::size_t>(quality->level)), size, fps));
        if (!probe.duration) return plan;
    } else {
        const double target_bytes = std::get<CompressToSize>(options.mode).mb * 1e6;
        // A source that fits already is handed back as it is, whatever its length.
        if (probe.size && double(*probe.size) <= target_bytes) return kept_source(plan, *probe.size);
        plan_for_size(plan, probe, options, std::get<CompressToSize>(options.mode).mb, source, fps);
    }
    plan.est_bytes = to_u64((double(plan.video_kbps) + plan.audio_kbps) * *probe.duration * 125 * kContainerOverhead);
    if (probe.size && plan.est_bytes >= *probe.size) return kept_source(plan, *probe.size);
    return plan;
}

std::string megabytes_text(double mb)
{
    // The shortest decimal that reads back as the same number.
    char buffer[512];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, mb, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

nlohmann::ordered_json compress_estimate_json(const CompressPlan& plan)
{
    nlohmann::ordered_json json;
    json["width"] = plan.width;
    json["height"] = plan.height;
    json["fps"] = plan.fps ? nlohmann::ordered_json(*plan.fps) : nlohmann::ordered_json(nullptr);
    json["videoKbps"] = plan.video_kbps;
    json["audioKbps"] = plan.audio_kbps;
    json["av1"] = plan.codec == VideoCodec::Av1;
    json["estBytes"] = plan.est_bytes;
    json["sourceBytes"] =
        plan.source_bytes ? nlohmann::ordered_json(*plan.source_bytes) : nlohmann::ordered_json(nullptr);
    json["downscaled"] = plan.downscaled;
    json["keepsSource"] = plan.keeps_source;
    return json;
}

} // namespace ruvo
