/*
 * Runs a command through run_child and turns the way it ends into either its output or an
 * EngineError. Both runners check for a stop first and judge the exit code after that, so a
 * cancelled run is never reported as a failed one. A bad exit code goes to program_failure, which
 * looks for a system reason in the error lines, then for a lack of memory, and otherwise quotes
 * the last lines. The command's own arguments travel along to that point, because they tell which
 * paths to shorten in the quoted text.
 */
#include "engines/programs/program_runner.h"

#include <algorithm>

#include <cstdlib>

#include "core/error.h"
#include "engines/programs/system_reason.h"
#include "fs/output_space.h"
#include "platform/program_search.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;

ChildCommand program_command(std::string_view name, std::vector<std::string> args)
{
    return {find_program(name), std::move(args)};
}

RunOutput run_with_limit(const ChildCommand& command, std::string_view display_name, std::chrono::seconds limit,
                         std::stop_token stop, std::initializer_list<int> success_codes,
                         const std::optional<ProgramMemoryLimit>& memory)
{
    ChildRunOptions options;
    options.time_limit = limit;
    options.stop = std::move(stop);
    if (memory) options.data_limit = memory->bytes;
    ChildResult result = run_child(command, options);
    switch (result.end) {
    case ChildEnd::Stopped:
        throw EngineError::cancelled();
    case ChildEnd::TimedOut:
        throw EngineError::message(time_limit_message(display_name, limit));
    case ChildEnd::Exited:
        break;
    }
    // Ending by itself is not yet success: the code must be in the caller's list, so a program
    // that uses a nonzero code for a usable result can still return its output.
    if (std::find(success_codes.begin(), success_codes.end(), result.exit_code) == success_codes.end()) {
        constexpr int signal_base = 128;
        // Shells report a signal as 128 plus its number, so a segmentation fault (11) arrives as
        // 139. Under a memory limit this check comes before program_failure, and the error lines
        // are then not quoted.
        if (memory && result.exit_code > signal_base) throw EngineError::message(std::string(memory->crash_message));
        throw program_failure(display_name, result.stderr_tail, command.args);
    }
    return {result.exit_code, std::move(result.stdout_bytes), std::move(result.stderr_tail)};
}

std::string run_program(std::string_view name, std::vector<std::string> args, std::stop_token stop)
{
    ChildRunOptions options;
    options.stop = std::move(stop);
    // Kept in a variable because `args` has been moved into it and the failure text below still
    // needs them.
    const ChildCommand command = program_command(name, std::move(args));
    ChildResult result = run_child(command, options);
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    if (result.exit_code != 0) throw program_failure(name, result.stderr_tail, command.args);
    return std::move(result.stdout_bytes);
}

std::string program_failure_message(std::string_view display_name, const std::vector<std::string>& lines)
{
    std::vector<std::string_view> kept;
    for (const std::string& line : lines) {
        const std::string_view trimmed = trim_space(line);
        if (!trimmed.empty()) kept.push_back(trimmed);
    }
    std::string text = std::string(display_name) + " failed";
    if (kept.empty()) return text;
    text += ": ";
    // With 6 kept lines this starts at index 2 and shows indexes 2 to 5. The size test keeps the
    // unsigned subtraction from wrapping when there are fewer than 4.
    const std::size_t first = kept.size() > 4 ? kept.size() - 4 : 0;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first) text += " | ";
        text += kept[i];
    }
    return text;
}

namespace
{

// The path an argument carries: the whole argument, or what follows an option's "=" or
// an argument file's "@", when that is absolute.
std::string_view path_in_arg(std::string_view arg)
{
    if (arg.starts_with('@')) arg.remove_prefix(1);
    if (arg.starts_with("--")) {
        const std::size_t equals = arg.find('=');
        arg = equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
    }
    // "--output=/tmp/a.pdf" gives "/tmp/a.pdf", while a relative path gives nothing. A lone "/" is
    // refused too, since it would match every slash in a line.
    return arg.starts_with('/') && arg.size() > 1 ? arg : std::string_view();
}

// Each line with the paths among `args` replaced by their file names, longest first, so
// that a folder never shortens the path of a file inside it.
std::vector<std::string> with_file_names(std::vector<std::string> lines, const std::vector<std::string>& args)
{
    std::vector<std::string_view> paths;
    for (const std::string& arg : args) {
        if (const std::string_view path = path_in_arg(arg); !path.empty()) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string& line : lines) {
        for (const std::string_view path : paths) {
            const std::string name = display_file_name(fs::path(path));
            if (name.empty()) continue;
            // The search resumes after the inserted name, so replaced text is not scanned again
            // for the same path.
            for (std::size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + name.size()))
                line.replace(at, path.size(), name);
        }
    }
    return lines;
}

} // namespace

EngineError program_failure(std::string_view display_name, const std::vector<std::string>& lines,
                            const std::vector<std::string>& args)
{
    // Both checks read the lines as the program wrote them; paths are shortened only for the
    // quoted text.
    if (const std::optional<int> reason = system_reason_in(lines)) return output_io_error(*reason);
    if (out_of_memory_in(lines))
        return EngineError::message(std::string(display_name) + " could not get the memory it needs");
    return EngineError::message(program_failure_message(display_name, with_file_names(lines, args)));
}

std::string time_limit_message(std::string_view display_name, std::chrono::seconds limit)
{
    // Whole minutes, rounded down: 600 seconds reads as 10, 150 as 2.
    return std::string(display_name) + " took longer than " + std::to_string(limit.count() / 60) +
           " minutes and was stopped";
}

std::string path_arg(const fs::path& path)
{
    // "-a.md" becomes "./-a.md", which names the same file; an absolute path starts with "/" and
    // passes unchanged.
    const std::string& text = path.native();
    return text.starts_with('-') ? "./" + text : text;
}

} // namespace ruvo
