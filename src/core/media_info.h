#pragma once
// What a media file holds, as FFprobe reports it: the container, its length and size,
// the first real video stream and the first audio stream. A plain value.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ruvo
{

struct VideoStreamInfo {
    std::string codec = "?";
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<double> fps;
};

struct AudioStreamInfo {
    std::string codec = "?";
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0; // hertz
};

struct MediaInfo {
    std::optional<double> duration;    // seconds, only when above 0
    double start_time = 0;             // seconds on the file's own clock where it starts
    std::optional<std::uint64_t> size; // bytes
    std::string container = "?";
    std::optional<VideoStreamInfo> video; // not an attached cover picture
    std::optional<AudioStreamInfo> audio;
};

// The largest picture a video may have for FFmpeg to decode it: beyond these a single
// frame takes hundreds of megabytes and FFmpeg's queues of them many gigabytes.
inline constexpr std::uint32_t kMaxVideoSide = 8192;
inline constexpr std::uint64_t kMaxVideoPixels = 40'000'000;

// Refuses, before FFmpeg decodes anything, a video stream whose picture is wider or
// higher than kMaxVideoSide or larger than kMaxVideoPixels: EngineError::Unsupported
// "this video's picture is too large (W×H); the app handles up to 8192 pixels a side and
// 40 megapixels". A file without a video stream passes.
void refuse_oversized_picture(const MediaInfo& info);

// The record as the interface reads it, keys in this order: "duration", "size",
// "container", "video" {"codec", "width", "height", "fps"}, "audio" {"codec", "channels",
// "sampleRate"}; a missing part, or a length or rate that is not finite, is null.
nlohmann::ordered_json media_info_json(const MediaInfo& info);

} // namespace ruvo
