#pragma once
// A child program that keeps running and talks in lines: requests go to its standard
// input, replies come from its standard output. Started like every child (argument
// vector, a process group of its own); only the last lines of its standard error are
// kept. Whatever happens, the group is killed and the child reaped when it is dropped.

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_handle.h"
#include "platform/child_process.h"
#include "text/line_tail.h"

namespace ruvo
{

class ChildSession
{
  public:
    // Throws EngineError::Io when the child cannot be started.
    explicit ChildSession(const ChildCommand& command, std::size_t stderr_lines_kept = 64);
    ~ChildSession();
    ChildSession(const ChildSession&) = delete;
    ChildSession& operator=(const ChildSession&) = delete;

    // Writes the line and a line end. False once the child no longer reads. One writer at a time.
    bool write_line(std::string_view line);
    // The next line of standard output, or nothing once the child has closed it (it ended
    // or was killed). When the child itself ends, what it started and left behind in its
    // group is killed, so that their copies of its output end too. One reader at a time.
    std::optional<std::string> read_line();
    // Kills the child's group at once; a read_line in another thread then returns nothing.
    void kill();
    // Waits for the child once read_line has returned nothing: its exit code, 128 + the
    // signal number when a signal ended it, and the last lines of its standard error.
    int wait();
    std::vector<std::string> stderr_tail();
    // The child's process id, 0 once it has been reaped.
    pid_t pid();

  private:
    std::mutex mutex_; // guards pid_ against a kill after the reap
    pid_t pid_ = 0;
    int exit_code_ = -1;
    FileHandle input_;
    FileHandle output_;
    FileHandle errors_;
    FileHandle ended_; // readable once the child has ended (a pidfd); none where the system has none
    std::string pending_;
    LineTail tail_;
};

} // namespace ruvo
