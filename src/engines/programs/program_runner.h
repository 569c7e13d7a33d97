#pragma once
// Runs the programs that come with the application, found through program_search.
// Every external program of every engine is started through here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/program_search.h"

namespace ruvo
{

class EngineError;

ChildCommand program_command(std::string_view name, std::vector<std::string> args);

struct RunOutput {
    int exit_code = 0;
    std::string stdout_bytes;
    std::vector<std::string> stderr_lines; // the last lines only
};

// A memory limit for a program and every program it starts (ChildRunOptions::data_limit),
// and the words for a crash under it: a program whose allocation failed ends as it would
// on a damaged file, so the words say both.
struct ProgramMemoryLimit {
    std::uint64_t bytes = 0;
    std::string_view crash_message;
};

// Runs the command under a time limit. An exit code outside `success_codes`, a time-out
// and a failed start become an EngineError; a stop request kills the program and throws
// Cancelled. Under a memory limit, an end by a signal (an exit code past 128, also as a
// script passes it on) fails with the limit's crash message.
RunOutput run_with_limit(const ChildCommand& command, std::string_view display_name, std::chrono::seconds limit,
                         std::stop_token stop, std::initializer_list<int> success_codes = {0},
                         const std::optional<ProgramMemoryLimit>& memory = std::nullopt);
// Runs the named program without a time limit; its standard output on success.
std::string run_program(std::string_view name, std::vector<std::string> args, std::stop_token stop);

// "{name} failed", or "{name} failed: " and the last 4 non-blank lines joined with " | ".
std::string program_failure_message(std::string_view display_name, const std::vector<std::string>& lines);
// A failed program's error, as every runner of a program words it: a file it could not
// write or read for a reason the system names (system_reason_in) in the system's words,
// a full disk as not_enough_space(); one that could not get memory (out_of_memory_in) as
// "{name} could not get the memory it needs"; any other failure as program_failure_message. The
// paths among `args` are shown by their file names, so no folder of the user's (their
// home, their user name) reaches the message through a program's own text.
EngineError program_failure(std::string_view display_name, const std::vector<std::string>& lines,
                            const std::vector<std::string>& args = {});
std::string time_limit_message(std::string_view display_name, std::chrono::seconds limit);

// A path as a program argument that no program can take for an option.
std::string path_arg(const std::filesystem::path& path);

} // namespace ruvo
