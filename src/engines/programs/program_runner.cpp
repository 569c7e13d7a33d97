#include "engines/programs/program_runner.h"

#include <algorithm>

#include <cstdlib>

#include "core/error.h"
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
                         std::stop_token stop, std::initializer_list<int> success_codes)
{
    ChildRunOptions options;
    options.time_limit = limit;
    options.stop = std::move(stop);
    ChildResult result = run_child(command, options);
    switch (result.end) {
    case ChildEnd::Stopped:
        throw EngineError::cancelled();
    case ChildEnd::TimedOut:
        throw EngineError::message(time_limit_message(display_name, limit));
    case ChildEnd::Exited:
        break;
    }
    if (std::find(success_codes.begin(), success_codes.end(), result.exit_code) == success_codes.end())
        throw EngineError::message(program_failure_message(display_name, result.stderr_tail));
    return {result.exit_code, std::move(result.stdout_bytes), std::move(result.stderr_tail)};
}

std::string run_program(std::string_view name, std::vector<std::string> args, std::stop_token stop)
{
    ChildRunOptions options;
    options.stop = std::move(stop);
    ChildResult result = run_child(program_command(name, std::move(args)), options);
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    if (result.exit_code != 0) throw EngineError::message(program_failure_message(name, result.stderr_tail));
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
    const std::size_t first = kept.size() > 4 ? kept.size() - 4 : 0;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first) text += " | ";
        text += kept[i];
    }
    return text;
}

std::string time_limit_message(std::string_view display_name, std::chrono::seconds limit)
{
    return std::string(display_name) + " took longer than " + std::to_string(limit.count() / 60) +
           " minutes and was stopped";
}

std::string path_arg(const fs::path& path)
{
    const std::string& text = path.native();
    return text.starts_with('-') ? "./" + text : text;
}

} // namespace ruvo
