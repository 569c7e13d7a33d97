#pragma once
// The checks every command and engine makes before it touches a file, and the parts
// output names are made of.

#include <ctime>
#include <filesystem>
#include <string>

namespace ruvo
{

// The path must be an existing file (links followed): else FileNotFound or NotAFile.
void ensure_file(const std::filesystem::path& path);
// The path must be a folder; a missing one is created with its parents. Else NotAFolder or Io.
void ensure_folder(const std::filesystem::path& path);
// The base of every output name: the file name without its last extension, or "output".
std::string output_stem(const std::filesystem::path& path);
// The local time of `when` as "2025-03-09 14-05-31", a stamp a file name can carry.
std::string file_name_time(std::time_t when);

} // namespace ruvo
