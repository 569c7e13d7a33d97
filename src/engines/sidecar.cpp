/*
 * Locates helper programs, runs them as child processes and turns their outcomes into output or an
 * EngineError. The application's own folders are searched before PATH, so a bundled program wins
 * over one installed on the system. Both run functions hand a command to run_child, check first
 * how the child ended and then its exit code, and build the error text from the last lines of its
 * stderr.
 */
#include "engines/sidecar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app_dirs.h"
#include "error.h"
#include "platform/folders.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Folders are refused explicitly because they usually carry the execute permission too, and a
// program's sub-folder may bear the same name as the program.
bool is_program_file(const fs::path& path)
{
    struct stat info {
    };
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

// For "ffmpeg" each folder is tried for "ffmpeg-x86_64-linux-gnu", "ffmpeg" and "ffmpeg/ffmpeg",
// in that order, before the next folder. PATH comes last and is tried with the plain name alone.
fs::path find_sidecar(std::string_view name)
{
    const std::string file(name);
    for (const fs::path& dir : program_dirs()) {
        for (const fs::path& candidate : {dir / (file + "-x86_64-linux-gnu"), dir / file, dir / file / file}) {
            if (is_program_file(candidate)) return candidate;
        }
    }
    if (auto found = find_on_path(name)) return *found;
    throw EngineError::message(engine_missing_message(name));
}

// Keeps absolute entries in their order and drops empty and relative ones, which would depend on
// the current folder: "/usr/bin::tools:/opt/x" gives "/usr/bin" and "/opt/x".
std::vector<fs::path> path_folders(std::string_view path_env)
{
    std::vector<fs::path> folders;
    while (!path_env.empty()) {
        const std::size_t colon = path_env.find(':');
        const std::string_view entry = path_env.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        // The last entry has no colon after it; going on would add npos + 1, which is 0, and loop
        // forever.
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

// Finds a file that belongs to a program, at {dir}/{name}/{relative}. It need not be executable,
// so data files are found as well.
fs::path find_in_bin_dirs(std::string_view name, const fs::path& relative)
{
    for (const fs::path& dir : bin_dirs()) {
        const fs::path candidate = dir / std::string(name) / relative;
        if (is_file(candidate)) return candidate;
    }
    throw EngineError::message(engine_missing_message(name));
}

ChildCommand sidecar_command(std::string_view name, std::vector<std::string> args)
{
    return {find_sidecar(name), std::move(args)};
}

RunOutput run_with_limit(const ChildCommand& command, std::string_view display_name, std::chrono::seconds limit,
                         std::stop_token stop)
{
    ChildRunOptions options;
    options.time_limit = limit;
    options.stop = std::move(stop);
    ChildResult result = run_child(command, options);
    // The way the child ended is settled first, so a cancelled or timed-out run is not reported as
    // a program failure.
    switch (result.end) {
    case ChildEnd::Stopped:
        throw EngineError::cancelled();
    case ChildEnd::TimedOut:
        throw EngineError::message(time_limit_message(display_name, limit));
    case ChildEnd::Exited:
        break;
    }
    // Past this line the exit code is 0, so callers get a RunOutput from successful runs alone.
    if (result.exit_code != 0) throw EngineError::message(sidecar_failure_message(display_name, result.stderr_tail));
    return {result.exit_code, std::move(result.stdout_bytes), std::move(result.stderr_tail)};
}

// Sets no time limit of its own, so the stop token is the caller's means of ending a long run.
std::string run_sidecar(std::string_view name, std::vector<std::string> args, std::stop_token stop)
{
    ChildRunOptions options;
    options.stop = std::move(stop);
    ChildResult result = run_child(sidecar_command(name, std::move(args)), options);
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    if (result.exit_code != 0) throw EngineError::message(sidecar_failure_message(name, result.stderr_tail));
    // The move is written out because returning a member of a local would otherwise copy the whole
    // output.
    return std::move(result.stdout_bytes);
}

std::string sidecar_failure_message(std::string_view display_name, const std::vector<std::string>& lines)
{
    // These views point into the caller's lines, which outlive them here.
    std::vector<std::string_view> kept;
    for (const std::string& line : lines) {
        const std::string_view trimmed = trim_space(line);
        if (!trimmed.empty()) kept.push_back(trimmed);
    }
    std::string text = std::string(display_name) + " failed";
    if (kept.empty()) return text;
    text += ": ";
    // Keeps the last four non-blank lines, where programs tend to name the cause: with 6 lines,
    // first is 2 and the text reads "ffmpeg failed: c | d | e | f". With none it ends after
    // "failed".
    const std::size_t first = kept.size() > 4 ? kept.size() - 4 : 0;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first) text += " | ";
        text += kept[i];
    }
    return text;
}

std::string time_limit_message(std::string_view display_name, std::chrono::seconds limit)
{
    // Whole minutes by integer division: 600 seconds read as 10, and left-over seconds are
    // dropped.
    return std::string(display_name) + " took longer than " + std::to_string(limit.count() / 60) +
           " minutes and was stopped";
}

std::string engine_missing_message(std::string_view name)
{
    return "The " + std::string(name) + " engine is missing. Reinstall the app (developers: run `make setup`).";
}

// A relative path such as "-clip.mp4" would be read as an option, so it becomes "./-clip.mp4",
// which names the same file. Absolute paths start with a slash and pass unchanged.
std::string path_arg(const fs::path& path)
{
    const std::string& text = path.native();
    return text.starts_with('-') ? "./" + text : text;
}

} // namespace ruvo
