#pragma once
// The options of a video job: what the user chose on the video converter screen. The
// same reader runs when the jobs are queued and again when a job starts, so a bad
// combination is refused with one short message before any job exists.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/quality_level.h"
#include "engines/video/video_formats.h"

namespace ruvo
{

// The largest output height; Keep keeps the source size.
enum class Resolution : std::uint8_t { Keep, P1080, P720, P480 };
enum class VideoCodec : std::uint8_t { H264, Av1 };

// The encoder picks the bitrate from the level...
struct QualityByLevel {
    QualityLevel level = QualityLevel::Medium;
};
// ...or the video is encoded at a fixed bitrate.
struct QualityByBitrate {
    std::uint32_t kbps = 0;
};
using Quality = std::variant<QualityByLevel, QualityByBitrate>;

// The part of the input to keep, in seconds.
struct Trim {
    std::optional<double> start;
    std::optional<double> end;
};

enum class SpeechModel : std::uint8_t { Standard, Better };
enum class SubtitleMode : std::uint8_t { File, Burn };

struct AutoSubtitles {
    SpeechModel model = SpeechModel::Standard;
    std::string language = "auto"; // "auto" or a two- or three-letter lower-case code
    bool translate = false;
    SubtitleMode mode = SubtitleMode::File;
};

struct VideoOptions {
    VideoFormat format = VideoFormat::Mp4;
    Resolution resolution = Resolution::Keep;
    std::optional<double> fps;
    Quality quality = QualityByLevel{};
    std::uint32_t audio_kbps = 192;
    Trim trim;
    bool remove_audio = false;
    bool merge = false; // join all inputs, in list order, into one output
    std::optional<std::filesystem::path> subtitles;
    bool normalize = false;
    std::optional<AutoSubtitles> auto_subtitles;
    VideoCodec codec = VideoCodec::H264;
};

// "h264" or "av1" ("enum VideoCodec"), for every option set that chooses the codec.
VideoCodec read_video_codec(const nlohmann::json& value);

// Reads and checks the job's options; EngineError::InvalidOptions with the first fault.
VideoOptions parse_video_options(const nlohmann::json& value);

// The lower-case extension of a subtitle file FFmpeg can draw ("srt", "ass", "ssa" or
// "vtt"), or nothing. A dot that starts the file name does not start an extension.
std::optional<std::string> subtitle_extension(const std::filesystem::path& file);

} // namespace ruvo
