#pragma once
// What the recording editor draws under the video: the recording's length and size, a
// strip of thumbnails spread over its length and the loudness of its sound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

inline constexpr int kTimelineThumbnails = 24;
inline constexpr std::size_t kTimelinePeaks = 600;

struct Timeline {
    double duration = 0; // seconds
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool has_audio = false;
    std::vector<std::string> thumbnails; // "data:image/jpeg;base64,..." in time order
    std::vector<float> peaks;            // 600 values from 0 to 1 with sound, else none
};

// The file the page may now load, so that the editor can play it.
using AdmitFileFn = std::function<void(const std::filesystem::path&)>;

// Checks and probes the video file, hands it to `admit` (whose failure is ignored), then
// reads 24 thumbnails and the sound's peaks with FFmpeg in a work folder that is removed
// before the answer. Throws EngineError: "this file has no video" and "the length of this
// video is unknown" are Unsupported.
Timeline build_timeline(const std::filesystem::path& path, const AdmitFileFn& admit, std::stop_token stop);

// FFmpeg's arguments for 24 frames at an even rate over the whole length, 160 pixels wide,
// as t001.jpg ... t024.jpg in the folder.
std::vector<std::string> timeline_thumbnails(const std::filesystem::path& video, double duration,
                                             const std::filesystem::path& folder);

// The loudest magnitude in each of 600 even buckets of signed 16-bit little-endian
// samples, over 32768. Every bucket holds at least one sample; no samples give zeros.
std::vector<float> audio_peaks(std::string_view samples);

// The answer as the page reads it: "duration", "width", "height", "hasAudio",
// "thumbnails", "peaks".
nlohmann::ordered_json timeline_json(const Timeline& timeline);

} // namespace ruvo
