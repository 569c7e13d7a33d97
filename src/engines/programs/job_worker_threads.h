#pragma once
// How a worker's part of its job's processors reaches it while it runs. The parent makes a
// named pipe in the worker's work folder, names it in RUVO_WORKER_THREADS_PIPE beside the
// part the worker starts with (RUVO_WORKER_THREADS), and writes one line {"threads": N}
// into it each time its job's share is re-sized; the worker reads them on a thread of its
// own (take_thread_share) and takes each as its thread_share(). The program runner gives
// a child nothing to read on its standard input, hence the pipe.
//
// The parent holds the pipe open both ways while the worker runs: a line written before
// the worker opens it waits there, and one written after the worker ended goes with the
// pipe; neither is an error.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_handle.h"
#include "runtime/machine_share.h"

namespace ruvo
{

class ThreadsForWorker
{
  public:
    // The pipe in `folder`, and a line into it each time `share` is re-sized: the part of
    // one of `workers` workers that share the job's work. Throws EngineError::Io. `share`
    // outlives this.
    ThreadsForWorker(const std::filesystem::path& folder, const JobShare& share, std::size_t workers);
    ThreadsForWorker(const ThreadsForWorker&) = delete;
    ThreadsForWorker& operator=(const ThreadsForWorker&) = delete;

    // What the worker is started with ("NAME=value"): its part now, and the pipe.
    std::vector<std::string> environment() const;

  private:
    const std::filesystem::path path_;
    const JobShare& share_;
    const std::size_t workers_;
    FileHandle pipe_;
    // Declared last: no line is written once the pipe starts to close.
    std::shared_ptr<void> watching_;
};

} // namespace ruvo
