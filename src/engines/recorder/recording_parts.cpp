#include "engines/recorder/recording_parts.h"

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "fs/outputs.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

fs::path make_parts_folder(const fs::path& output_dir, std::string_view stem)
{
    const std::string name = std::string(stem) + " parts";
    for (unsigned n = 0;; ++n) {
        const fs::path folder = numbered_name(output_dir, name, "", n);
        std::error_code error;
        if (fs::create_directory(folder, error)) return folder;
        if (error) throw EngineError::io(error);
    }
}

// The work folder lies in the system temporary folder, often another file system than
// the output folder's.
void move_file(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return;
    if (error.value() != EXDEV) throw EngineError::io(error);
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) {
        fs::remove(to, error);
        throw EngineError::io(error);
    }
    fs::remove(from, error);
}

} // namespace

fs::path keep_recording_parts(const std::vector<fs::path>& parts, const fs::path& output_dir, std::string_view stem)
{
    const fs::path folder = make_parts_folder(output_dir, stem);
    for (const fs::path& part : parts) {
        std::error_code error;
        if (fs::exists(part, error)) move_file(part, folder / part.filename());
    }
    return folder;
}

} // namespace ruvo
