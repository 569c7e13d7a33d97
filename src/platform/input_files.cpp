/*
 * Turns the paths a user gives into a list of regular files, and answers a file's size and the
 * folder for results. The given paths are handled in order, and their folders share one walk that
 * remembers where it has been. Folders are opened during the walk but never listed themselves;
 * paths that cannot be examined are passed over without an error.
 */
#include "platform/input_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/error.h"
#include "fs/paths.h"
#include "platform/folders.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
    bool recursive;
    std::vector<fs::path>& found;
    std::set<FolderId> walked;

    void folder(const fs::path& path, const struct stat& info)
    {
        // Device and inode name a folder whatever path or link led to it: with a folder a/b and a
        // link a/c to it, the first one reached is walked and the other adds nothing.
        if (!walked.insert({info.st_dev, info.st_ino}).second) return;
        std::error_code error;
        fs::directory_iterator entries(path, error);
        if (error) return;
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error) return;
            const fs::path entry = entries->path();
            struct stat target {
            };
            if (::stat(entry.c_str(), &target) != 0) continue; // a broken link, or gone meanwhile
            if (S_ISDIR(target.st_mode)) {
                if (recursive) folder(entry, target);
            } else if (S_ISREG(target.st_mode)) {
                found.push_back(entry);
            }
        }
    }
};

} // namespace

std::vector<fs::path> expand_inputs(const std::vector<std::string>& paths, bool recursive)
{
    std::vector<fs::path> found;
    Walk walk{recursive, found, {}};
    for (const auto& text : paths) {
        const fs::path path(text);
        struct stat info {
        };
        if (::stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            walk.folder(path, info);
        } else if (S_ISREG(info.st_mode)) {
            found.push_back(path);
        }
    }
    // path's ordering compares component by component, so "a/x" comes before "a b/x".
    std::sort(found.begin(), found.end());
    // std::unique drops only equal neighbours, so the sort has to come first.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::uint64_t file_size_bytes(const fs::path& path)
{
    ensure_file(path);
    struct stat info {
    };
    // The file can vanish after the check above, so a failing stat is reported too.
    if (::stat(path.c_str(), &info) != 0) throw EngineError::io(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

fs::path default_output_dir()
{
    const fs::path documents = documents_dir().value_or(fs::path("."));
    return documents / "Ruvo Tools Output";
}

} // namespace ruvo
