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

// One packet of a video stream, its times in seconds on the file's own clock.
struct VideoPacket {
    std::optional<double> pts;
    std::optional<double> dts;
    bool key = false;
};

// A stretch of the file's own clock, in seconds.
struct TimeWindow {
    double from = 0;
    double to = 0;
};

// The packets of the file's first video stream, in the order they are stored, that
// FFprobe reads for each window: from the key frame at or before its start until a packet
// at or past its end. Fails as video_probe does.
std::vector<VideoPacket> video_packets_in(const std::filesystem::path& path, const std::vector<TimeWindow>& windows,
                                          std::stop_token stop, std::chrono::seconds limit = kProbeTimeLimit);

// The packets of FFprobe's "-show_entries packet=pts_time,dts_time,flags" JSON report.
// Throws Message "ffprobe output: ..." for a report that is not JSON.
std::vector<VideoPacket> parse_packet_report(std::string_view json);

// The record from FFprobe's "-show_format -show_streams" JSON report. Missing or malformed
// fields take their "missing" values; only a report that is not JSON (Message "ffprobe
// output: ...") or holds no audio and no video stream (Unsupported) fails.
MediaInfo parse_probe_report(std::string_view json);

// "30000/1001" -> 29.97...; nothing without a "/", for an unreadable part, or unless both
// parts are above 0.
std::optional<double> parse_rational(std::string_view text);

} // namespace ruvo
