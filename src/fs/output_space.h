#pragma once
// What keeps an output folder from taking a file, told in words: writes that fail for
// want of room, the room a folder has left once a program has stopped writing half-way,
// and a folder that is gone or can no longer be written to.

#include <filesystem>
#include <optional>

#include "core/error.h"

namespace ruvo
{

// "There is not enough space in the output folder".
EngineError not_enough_space();
// A full file system or an exhausted quota.
bool is_out_of_space(int os_code);
// EngineError::io for the code, but not_enough_space() when is_out_of_space.
EngineError output_io_error(int os_code);
// True when the file system of the folder has next to no room left for this user, as a
// program that stopped writing for want of room leaves it.
bool folder_out_of_space(const std::filesystem::path& folder);
// Why nothing can be written into the folder now, in words: "The output folder no longer
// exists", "The output folder's disk is read-only" or "The output folder cannot be written
// to"; nothing when it exists and may be written to (or the system cannot tell).
std::optional<EngineError> output_folder_unwritable(const std::filesystem::path& folder);

} // namespace ruvo
