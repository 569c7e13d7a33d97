#pragma once
// What is left of a recording whose save failed: its segments and sound tracks, kept
// whole in a folder the program never cleans up, so that minutes of recording are never
// lost whatever made the save fail (a full or read-only disk, a folder gone).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/outputs.h"

namespace ruvo
{

// Where the parts went, and why not beside the output when they could not go there.
struct KeptParts {
    std::filesystem::path folder;
    std::string not_beside_output;
};

// A recording whose save failed: why, in words, and where its parts were kept.
struct UnsavedRecording {
    std::string reason;
    KeptParts kept;
    // "{reason}; the recorded parts are kept in "{folder}"", followed by
    // " (not beside the output: {why})" when they are not beside it.
    std::string text() const;
};

// Keeps the parts (files in the recording's work folder; those never written are left
// out) in the first of these that takes them all:
// 1. a new folder "{stem} parts" (or "{stem} parts ({n})") in `output_dir`, the parts
//    moved there all or none (move_files_into: copies across disks are checked before
//    an original goes);
// 2. the same in `data_dir`, the program's own folder, when one is given;
// 3. the work folder itself, renamed "{stem} parts" where it is (WorkDir::keep_as), out
//    of reach of the start-up clean-up.
// Never throws: when even the rename fails, the work folder is kept under its own name.
KeptParts keep_recording_parts(const std::vector<std::filesystem::path>& parts, WorkDir& work,
                               const std::filesystem::path& output_dir,
                               const std::optional<std::filesystem::path>& data_dir, std::string_view stem);

} // namespace ruvo
