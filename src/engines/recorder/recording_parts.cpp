/*
 * Rescues the files of a recording that could not be saved, trying the output folder, then the
 * program's data folder, then the work folder where they already lie. Each move takes the whole
 * set or fails, and a failure leads on to the next place. The reason for the first failure travels
 * in KeptParts and ends up in the text shown for the recording.
 */
#include "engines/recorder/recording_parts.h"

#include <system_error>

#include "core/error.h"
#include "fs/file_moves.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

fs::path make_parts_folder(const fs::path& parent, std::string_view stem)
{
    const std::string name = std::string(stem) + " parts";
    for (unsigned n = 0;; ++n) {
        const fs::path folder = numbered_name(parent, name, "", n);
        std::error_code error;
        // create_directory answers false without an error when the folder already exists, so the
        // loop tries the next number; a real error ends it.
        if (fs::create_directory(folder, error)) return folder;
        if (error) throw EngineError::io(error);
    }
}

// All the parts in a new folder in `parent`, or none (and no folder).
fs::path move_parts_into(const std::vector<fs::path>& parts, const fs::path& parent, std::string_view stem)
{
    const fs::path folder = make_parts_folder(parent, stem);
    try {
        move_files_into(parts, folder);
    } catch (const EngineError&) {
        std::error_code ignored;
        // remove deletes a folder only when it is empty, so files still inside would survive. Its
        // own error is dropped so that the move's error is the one rethrown.
        fs::remove(folder, ignored);
        throw;
    }
    return folder;
}

} // namespace

KeptParts keep_recording_parts(const std::vector<fs::path>& parts, WorkDir& work, const fs::path& output_dir,
                               const std::optional<fs::path>& data_dir, std::string_view stem)
{
    std::vector<fs::path> written;
    for (const fs::path& part : parts) {
        std::error_code error;
        // A part whose existence cannot be determined counts as missing, as exists then answers
        // false.
        if (fs::exists(part, error)) written.push_back(part);
    }
    KeptParts kept;
    try {
        kept.folder = move_parts_into(written, output_dir, stem);
        return kept;
    } catch (const EngineError& error) {
        // Stays set even if the data folder takes the parts, so text() can explain why they are
        // elsewhere.
        kept.not_beside_output = error.what();
    }
    if (data_dir) {
        try {
            std::error_code error;
            // A folder that is already there is not an error.
            fs::create_directories(*data_dir, error);
            if (error) throw EngineError::io(error);
            kept.folder = move_parts_into(written, *data_dir, stem);
            return kept;
        } catch (const EngineError&) {
            // Its disk is full too: the parts stay on the disk they are on.
        }
    }
    kept.folder = work.keep_as(std::string(stem) + " parts");
    return kept;
}

std::string UnsavedRecording::text() const
{
    std::string text = reason + "; the recorded parts are kept in \"" + display_path(kept.folder) + "\"";
    if (!kept.not_beside_output.empty()) text += " (not beside the output: " + kept.not_beside_output + ")";
    return text;
}

} // namespace ruvo
