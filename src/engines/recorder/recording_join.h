#pragma once
// Joining a recording's segments into one MP4 with its sound tracks, and turning a
// finished recording into an animated GIF.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo
{

// One line of FFmpeg's concat list: "file '{path}'" and a line feed, the path with
// forward slashes and each single quote written as '\''.
std::string concat_line(const std::filesystem::path& path);
// The whole list, one line per segment in recording order.
std::string concat_list(const std::vector<std::filesystem::path>& segments);

// Copies the video of the listed segments and mixes in the sound files (none: no sound;
// more than one: mixed at full volume each), each made stereo whatever its channels.
std::vector<std::string> join_segments_args(const std::filesystem::path& concat_list_path,
                                            const std::vector<std::filesystem::path>& audio,
                                            const std::filesystem::path& output);

// 12 frames a second, at most 960 pixels wide, with a palette made for the picture; loops for ever.
std::vector<std::string> gif_args(const std::filesystem::path& video, const std::filesystem::path& output);

} // namespace ruvo
