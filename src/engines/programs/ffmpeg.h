#pragma once
// FFmpeg's conventions: how a command line is put together and ends, the runs that report
// how far they have come, and the input options that keep a crafted input to the one
// local file it is.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

using FfmpegArgs = std::vector<std::string>;

// Adds `more` at the end of `args`.
void append_args(FfmpegArgs& args, std::initializer_list<std::string_view> more);
void append_args(FfmpegArgs& args, const FfmpegArgs& more);

// The end of every command line whose progress is read: the report on standard output
// ("-progress" "pipe:1"), no statistics lines ("-nostats"), then the output file.
void append_progress_output(FfmpegArgs& args, const std::filesystem::path& output);

// The picture cut to even dimensions, which the 4:2:0 encoders need.
inline constexpr std::string_view kEvenSizeFilter = "scale=trunc(iw/2)*2:trunc(ih/2)*2";

// Runs ffmpeg with the caller's arguments; a line that ends with append_progress_output
// has its progress reported: each out_time_us/out_time_ms line reports
// min(1, time / duration), and without a duration nothing is reported. The working folder,
// when given, is the child's current folder (relative names in a filter resolve there).
// A non-zero exit throws EngineError::Io with the system's reason when FFmpeg reports one
// it could not write or read a file for (a full disk, a read-only folder), otherwise
// "ffmpeg failed: " and the last error lines; a run that ends with 0 having found no room
// for its writes throws that reason too. A stop kills the whole process group and throws
// Cancelled. There is no time limit.
void run_ffmpeg_with_progress(const std::vector<std::string>& args, std::optional<double> duration,
                              const std::function<void(float)>& progress,
                              const std::optional<std::filesystem::path>& working_folder, std::stop_token stop);

// The encoded time an out_time_us/out_time_ms progress line reports, in seconds.
std::optional<double> out_time_of_line(std::string_view line);
// The fraction one progress line reports, or nothing for a line that is not an accepted
// out_time_us/out_time_ms line or when there is no duration.
std::optional<float> progress_of_line(std::string_view line, std::optional<double> duration);

// The length of the file's first video stream, found by decoding it all: for a file
// whose container does not tell. Nothing when FFmpeg reports no time above 0.
std::optional<double> decoded_duration(const std::filesystem::path& path, std::stop_token stop);

// Options to put before every "-i" of a file the user chose (FFmpeg and FFprobe alike):
// only the file and pipe protocols, and only demuxers that never open other files or
// addresses (no HLS, DASH, concat or IMF playlists, no SDP, no filter-graph input).
// The demuxers are at first those of the usual media files (usual_demuxers), which needs
// no program run; after widen_media_input_guard, every such demuxer this system's FFprobe
// lists.
std::vector<std::string> media_input_guard_args();
// Widens the guard to every allowed demuxer FFprobe lists, once per process: true when it
// was narrower until now, so that a file it refused may be tried again. Throws when the
// list cannot be read.
bool widen_media_input_guard(std::stop_token stop);
// The demuxers the guard allows before it is widened, comma-separated.
std::string_view usual_demuxers();
// The allowed demuxers, comma-separated, from the listing `ffprobe -demuxers` prints.
std::string allowed_demuxers(std::string_view listing);

} // namespace ruvo
