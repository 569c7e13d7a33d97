#pragma once
// What is left of a recording whose join failed: its segments and sound tracks, moved
// out of the work folder (which is deleted) into a folder of their own beside where the
// recording would have been saved, so that minutes of recording are never lost.

#include <filesystem>
#include <string_view>
#include <vector>

namespace ruvo
{

// Moves the files into a new folder "{stem} parts" (or "{stem} parts ({n})" when taken)
// in `output_dir` and returns that folder. A file on another file system is copied, then
// removed. Throws EngineError::Io when the folder cannot be made or a file not moved;
// the files not yet moved stay where they were.
std::filesystem::path keep_recording_parts(const std::vector<std::filesystem::path>& parts,
                                           const std::filesystem::path& output_dir, std::string_view stem);

} // namespace ruvo
