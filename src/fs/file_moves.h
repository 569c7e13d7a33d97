#pragma once
// Moving files that must never be lost, such as the parts of a recording whose save
// failed, to another folder that may lie on another disk.

#include <filesystem>
#include <vector>

namespace ruvo
{

// Copies `from` onto `to` (created or truncated), makes the copy durable and checks
// that it holds every byte of `from`. Throws EngineError (output_io_error for the
// copy's side); `to` may then hold part of the copy.
void copy_checked(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the files into `folder` under their own names, all or none. A file the system
// cannot rename there (another disk) is copied with copy_checked under a temporary
// name first; no original is removed before every copy is whole and has its name.
// Throws EngineError: every file is then where it was, and nothing made for them is
// left in `folder`.
void move_files_into(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);

} // namespace ruvo
