#pragma once
// Making media fixtures with Debian's FFmpeg and judging outputs with its FFprobe.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::testing
{

// Runs FFmpeg quietly ("-hide_banner -nostdin -v error -y" first) and answers its
// standard output; a failure fails the test.
std::string ffmpeg(std::vector<std::string> args);

// FFprobe's "-show_entries" of the file as CSV without section names, the line ends and
// commas at the end removed; `streams` selects streams ("v:0", "a:0").
std::string probe_entries(const std::filesystem::path& file, const std::string& entries,
                          const std::string& streams = "");

// The container's length in seconds, or the selected stream's.
double seconds_of(const std::filesystem::path& file, const std::string& streams = "");

// How long the selected stream plays when read to its end: where its last packet ends.
// Unlike the length a header states, this tells a file cut short from a whole one.
double played_seconds(const std::filesystem::path& file, const std::string& streams);

// The frame shown at that time, written as a PNG picture to `png`.
std::filesystem::path frame_at(const std::filesystem::path& video, double seconds, const std::filesystem::path& png);

// One second of a 320x240 test picture at 25 frames per second with a tone, H.264 and
// AAC in MP4, written to the path.
std::filesystem::path make_short_clip(const std::filesystem::path& path);

// One grey frame of width x height pixels (MJPEG, cheap at any size) with a moment of
// tone (PCM) in Matroska, written to the path.
std::filesystem::path make_picture_clip(const std::filesystem::path& path, int width, int height);

// A 720p recording with sound, H.264 and AAC in MP4 with its index at the front as the
// recorder writes it, and noise in the picture so that it weighs what a screen recording
// at that rate does: the player reads it in several requests.
std::filesystem::path make_long_recording(const std::filesystem::path& path, int seconds, int megabits_per_second);

} // namespace ruvo::testing
