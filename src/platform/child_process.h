#pragma once
// Runs one child program to its end: argument vector only (never a shell line),
// standard input from /dev/null, both output pipes drained together, the child in
// a process group of its own that is killed as a whole on a stop or a time-out, and
// by the child guard (platform/child_guard.h) when this process dies.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo
{

struct ChildCommand {
    ChildCommand() = default;
    ChildCommand(std::filesystem::path program_path, std::vector<std::string> arguments,
                 std::vector<std::string> own_environment = {})
        : program(std::move(program_path)), args(std::move(arguments)), environment(std::move(own_environment))
    {
    }

    std::filesystem::path program;
    std::vector<std::string> args;
    // "NAME=value" entries the child gets on top of this process's environment; a name
    // this process has too takes the value given here.
    std::vector<std::string> environment;
};

struct ChildRunOptions {
    // Without a limit the child may run as long as it likes.
    std::optional<std::chrono::milliseconds> time_limit;
    // A stop request kills the child's process group at once.
    std::stop_token stop;
    // How many of the last lines of standard error to keep.
    std::size_t stderr_lines_kept = 64;
    // When set, standard output goes here chunk by chunk instead of being collected.
    std::function<void(std::string_view)> on_stdout;
    // When set, called with each complete line of standard error, as it comes.
    std::function<void(std::string_view)> on_stderr_line;
    // The child's current folder; empty keeps ours.
    std::filesystem::path working_dir;
    // The most heap and private mappings (RLIMIT_DATA) the child and every program it
    // starts may take, in bytes; none leaves the limit ours has. An allocation past it
    // fails, which most programs end on, much as on a damaged file.
    std::optional<std::uint64_t> data_limit;
};

enum class ChildEnd { Exited, TimedOut, Stopped };

struct ChildResult {
    ChildEnd end = ChildEnd::Exited;
    // The exit code; 128 + the signal number when a signal ended the child.
    int exit_code = 0;
    std::string stdout_bytes;
    // The last lines of standard error, oldest first, as valid UTF-8.
    std::vector<std::string> stderr_tail;
};

// Throws EngineError::Io when the child cannot be started or waited for.
// Whatever happens, no process of the child's group is left running on return.
ChildResult run_child(const ChildCommand& command, const ChildRunOptions& options);

// The two halves of run_child, for a child that keeps running (platform/child_session).
// Starts the command in a process group of its own with the given standard descriptors
// (stdin_fd -1: /dev/null), in the working folder when one is given, under the data limit
// when one is given (see ChildRunOptions); throws EngineError::Io.
pid_t spawn_child(const ChildCommand& command, int stdin_fd, int stdout_fd, int stderr_fd,
                  const std::filesystem::path& working_dir = {}, std::optional<std::uint64_t> data_limit = {});
// Waits for the child; its exit code, 128 + the signal number when a signal ended it.
int reap_child(pid_t pid);

} // namespace ruvo
