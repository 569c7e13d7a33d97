/*
 * Turns a program's name, or a file kept under that name, into a path by trying folders in a fixed
 * order and taking the first match on disk. The application's own folders come before those of
 * PATH, so a bundled copy wins over a system one. find_program and find_in_bin_dirs throw the same
 * message when nothing matches, while find_on_path returns an empty optional and leaves the
 * decision to its caller.
 */
#include "platform/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/error.h"
#include "platform/app_dirs.h"
#include "platform/folders.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

bool is_program_file(const fs::path& path)
{
    struct stat info {
    };
    // Folders usually carry the execute bit too, so access() alone would accept them.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool is_file(const fs::path& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<fs::path> path_dirs()
{
    const char* path = std::getenv("PATH");
    // A string_view cannot be built from a null pointer; an unset PATH yields no folders.
    return path_folders(path != nullptr ? path : "");
}

// The application's own folders, where a program may also sit in a sub-folder of its name.
std::vector<fs::path> program_dirs()
{
    std::vector<fs::path> dirs;
    if (const char* bin_dir = std::getenv("RUVO_BIN_DIR"); bin_dir != nullptr) dirs.emplace_back(bin_dir);
    if (auto folder = resource_dir()) dirs.push_back(*folder);
    if (auto exe = executable_path()) dirs.push_back(exe->parent_path());
    return dirs;
}

} // namespace

std::vector<fs::path> bin_dirs()
{
    std::vector<fs::path> dirs = program_dirs();
    for (fs::path& dir : path_dirs())
        dirs.push_back(std::move(dir));
    return dirs;
}

fs::path find_program(std::string_view name)
{
    const std::string file(name);
    for (const fs::path& dir : program_dirs()) {
        // For "foo": foo-x86_64-linux-gnu, foo, then foo/foo, all in one folder before the next is
        // tried. When foo is itself a folder, is_program_file rejects it and the search goes on to
        // foo/foo.
        for (const fs::path& candidate : {dir / (file + "-x86_64-linux-gnu"), dir / file, dir / file / file}) {
            if (is_program_file(candidate)) return candidate;
        }
    }
    if (auto found = find_on_path(name)) return *found;
    throw EngineError::message(engine_missing_message(name));
}

std::vector<fs::path> path_folders(std::string_view path_env)
{
    std::vector<fs::path> folders;
    // "/a::b:/c" gives /a and /c; the last entry has no colon and ends the loop.
    while (!path_env.empty()) {
        const std::size_t colon = path_env.find(':');
        const std::string_view entry = path_env.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        path_env.remove_prefix(colon + 1);
    }
    return folders;
}

std::optional<fs::path> find_on_path(std::string_view name)
{
    for (const fs::path& dir : path_dirs()) {
        const fs::path candidate = dir / name;
        if (is_program_file(candidate)) return candidate;
    }
    return std::nullopt;
}

fs::path find_in_bin_dirs(std::string_view name, const fs::path& relative)
{
    for (const fs::path& dir : bin_dirs()) {
        // Needs no execute bit, so data files are found as well.
        const fs::path candidate = dir / std::string(name) / relative;
        if (is_file(candidate)) return candidate;
    }
    throw EngineError::message(engine_missing_message(name));
}

std::string engine_missing_message(std::string_view name)
{
    return "The " + std::string(name) + " engine is missing. Reinstall the app (developers: run `make setup`).";
}

} // namespace ruvo
