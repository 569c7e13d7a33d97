#pragma once
// The small file commands the interface calls around the tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ruvo
{

// Dropped or picked paths as a sorted list of files without duplicates: files as
// given, folders walked one level (every level when `recursive`); anything that
// cannot be examined is left out. Links are followed, but a folder already walked
// is not walked again, so a link back to an ancestor ends rather than loops.
std::vector<std::filesystem::path> expand_inputs(const std::vector<std::string>& paths, bool recursive);

// The file's size in bytes; FileNotFound, NotAFile or Io otherwise.
std::uint64_t file_size_bytes(const std::filesystem::path& path);

// The Documents folder joined with "Ruvo Tools Output" ("." for Documents when there
// is no home folder). Not created here.
std::filesystem::path default_output_dir();

} // namespace ruvo
