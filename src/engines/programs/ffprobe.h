#pragma once
// FFprobe: what a media file holds (its container, length, size, first real video
// stream and first audio stream), read from FFprobe's JSON report.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/media_info.h"

namespace ruvo
{

// A FIFO or a stalled network mount makes FFprobe wait forever; a probe that takes this
// long is given up as a file FFmpeg cannot read.
inline constexpr std::chrono::seconds kProbeTimeLimit{60};

// Runs FFprobe on the file, kept to that one local file (media_input_guard_args). A file
// FFprobe cannot read (or a missing FFprobe, or a time-out) is Unsupported "not a media
// file ffmpeg can read: {path}"; a stop kills FFprobe and throws Cancelled. What FFprobe
// reported is remembered for the file as it is (its identity, size and modification time):
// the job on a file the screen has just shown the details of does not start FFprobe again.
MediaInfo video_probe(const std::filesystem::path& path, std::stop_token stop,
                      std::chrono::seconds limit = kProbeTimeLimit);

// What video_probe remembers of the file as it is now, without running FFprobe.
std::optional<MediaInfo> remembered_probe(const std::filesystem::path& path);

// The record from FFprobe's "-show_format -show_streams" JSON report. Missing or malformed
// fields take their "missing" values; only a report that is not JSON (Message "ffprobe
// output: ...") or holds no audio and no video stream (Unsupported) fails.
MediaInfo parse_probe_report(std::string_view json);

// "30000/1001" -> 29.97...; nothing without a "/", for an unreadable part, or unless both
// parts are above 0.
std::optional<double> parse_rational(std::string_view text);

} // namespace ruvo
