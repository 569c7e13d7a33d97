#pragma once
// The options of the video compressor: reach a file size, or encode at a quality level.
// The same reader runs when the jobs are queued, for every size estimate, and again when
// a job starts, so bad options are refused with one short message before any work.

#include <cstdint>
#include <optional>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/quality_level.h"
#include "engines/video/video_options.h"

namespace ruvo
{

// A file of `mb` megabytes (1 MB = 1,000,000 bytes).
struct CompressToSize {
    double mb = 0;
};
// A bitrate from the level's bits per pixel.
struct CompressToQuality {
    QualityLevel level = QualityLevel::Medium;
};
using CompressMode = std::variant<CompressToSize, CompressToQuality>;

struct CompressOptions {
    CompressMode mode;
    std::optional<std::uint32_t> max_height; // none: the source height
    std::optional<double> max_fps;           // none: the source rate
    std::uint32_t audio_kbps = 128;          // when the source has sound
    VideoCodec codec = VideoCodec::H264;
};

// Reads and checks the options; EngineError::InvalidOptions with the first fault.
CompressOptions parse_compress_options(const nlohmann::json& value);

} // namespace ruvo
