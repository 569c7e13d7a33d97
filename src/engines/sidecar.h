#pragma once
// Finds the programs that come with the application and runs them. Every external
// program of every engine is started through here.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace ruvo
{

// The folders searched for programs, in order: $RUVO_BIN_DIR, the resource folder,
// the executable's folder, then the folders of $PATH. Worked out afresh on every call.
std::vector<std::filesystem::path> bin_dirs();

// The program file for `name`, or EngineError::Message with the engine-missing text.
std::filesystem::path find_sidecar(std::string_view name);
// The folders a PATH value names, in order. Empty and relative entries are left out:
// they would make the answer depend on the working folder.
std::vector<std::filesystem::path> path_folders(std::string_view path_env);
// The first program file `name` in the folders of $PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view name);
// "{folder}/{name}/{relative}" for the first program folder that holds that file.
std::filesystem::path find_in_bin_dirs(std::string_view name, const std::filesystem::path& relative);

ChildCommand sidecar_command(std::string_view name, std::vector<std::string> args);

struct RunOutput {
    int exit_code = 0;
    std::string stdout_bytes;
    std::vector<std::string> stderr_lines; // the last lines only
};

// Runs the command under a time limit. A non-zero exit, a time-out and a failed start
// become an EngineError; a stop request kills the program and throws Cancelled.
RunOutput run_with_limit(const ChildCommand& command, std::string_view display_name, std::chrono::seconds limit,
                         std::stop_token stop);
// Runs the named program without a time limit; its standard output on success.
std::string run_sidecar(std::string_view name, std::vector<std::string> args, std::stop_token stop);

// "{name} failed", or "{name} failed: " and the last 4 non-blank lines joined with " | ".
std::string sidecar_failure_message(std::string_view display_name, const std::vector<std::string>& lines);
std::string time_limit_message(std::string_view display_name, std::chrono::seconds limit);
std::string engine_missing_message(std::string_view name);

// A path as a program argument that no program can take for an option.
std::string path_arg(const std::filesystem::path& path);

} // namespace ruvo
