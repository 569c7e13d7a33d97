#pragma once
// What the compressor will make of one source before anything is encoded: the picture
// size, the frame-rate cap, the bitrates and the expected size. The compress job encodes
// with the plan; the size estimate shows it while the user changes the options.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/media_info.h"
#include "engines/video/compress_options.h"

namespace ruvo
{

// Of a target size, this share goes to the streams; the rest is left for the container.
inline constexpr double kCompressStreamShare = 0.96;
// The lowest video bitrate a target size may ask for.
inline constexpr std::uint32_t kMinTargetVideoKbps = 80;

struct CompressPlan {
    std::optional<double> fps; // the cap, only when it lowers the source's rate
    // The options' cap, held also where the source reports a lower rate: a recording
    // that writes a frame only when something changes may show far more at times.
    std::optional<double> max_fps;
    std::optional<std::uint64_t> source_bytes; // as probed
    std::uint64_t est_bytes = 0;               // 0 when the length is unknown
    std::uint32_t width = 0;                   // even
    std::uint32_t height = 0;                  // even
    std::uint32_t video_kbps = 0;
    std::uint32_t audio_kbps = 0; // 0: no sound
    VideoCodec codec = VideoCodec::H264;
    bool downscaled = false; // a target size forced a smaller picture than asked for
    // The source is already no larger than these options would make it (it fits the
    // target size, or the expected size is not below its own): the job hands back the
    // source's bytes instead of encoding, and `est_bytes` is the source's size.
    bool keeps_source = false;
};

// Pure. Throws Unsupported for a source without a picture (or without a length when a size
// is the target and the source does not already fit it) and InvalidOptions when the
// target cannot hold the video at all.
CompressPlan plan_compression(const MediaInfo& probe, const CompressOptions& options);

// The estimate as the interface reads it, keys in this order: "width", "height", "fps"
// (null without a cap), "videoKbps", "audioKbps", "av1", "estBytes", "sourceBytes",
// "downscaled", "keepsSource".
nlohmann::ordered_json compress_estimate_json(const CompressPlan& plan);

// A target size as the user wrote it: "10", "0.5", never with an exponent.
std::string megabytes_text(double mb);

} // namespace ruvo
