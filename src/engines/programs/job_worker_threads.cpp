#include "engines/programs/job_worker_threads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/job_worker.h"
#include "runtime/fan_out.h"
#include "text/decimal.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{

constexpr char kThreads[] = "RUVO_WORKER_THREADS";
constexpr char kThreadsPipe[] = "RUVO_WORKER_THREADS_PIPE";

// Takes each line {"threads": N} of the pipe at `path` as this process's thread_share(),
// until the parent's end of it is closed.
void follow_thread_share(const fs::path& path)
{
    const FileHandle pipe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!pipe) return;
    std::string pending;
    char chunk[256];
    for (;;) {
        const ssize_t got = ::read(pipe.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const nlohmann::json line = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            if (line.is_object() && line.contains("threads") && line["threads"].is_number_unsigned())
                set_thread_share(line["threads"].get<unsigned>());
        }
    }
}

} // namespace

ThreadsForWorker::ThreadsForWorker(const fs::path& folder, const JobShare& share, std::size_t workers)
    : path_(folder / "threads"), share_(share), workers_(workers)
{
    if (::mkfifo(path_.c_str(), 0600) != 0) throw EngineError::io(errno);
    // Open both ways, so that neither end waits for the other, and without blocking: a
    // line that does not fit while the worker reads none is lost rather than waited on.
    pipe_.reset(::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!pipe_) throw EngineError::io(errno);
    watching_ = share_.on_resize([this](unsigned) {
        const std::string line = nlohmann::json{{"threads", share_.worker_threads(workers_)}}.dump() + "\n";
        // Shorter than the pipe's atomic write: whole or not at all.
        [[maybe_unused]] const ssize_t wrote = ::write(pipe_.get(), line.data(), line.size());
    });
}

std::vector<std::string> ThreadsForWorker::environment() const
{
    return {std::string(kThreads) + "=" + std::to_string(share_.worker_threads(workers_)),
            std::string(kThreadsPipe) + "=" + path_.string()};
}

void take_thread_share()
{
    if (const char* handed = std::getenv(kThreads)) {
        if (const std::optional<unsigned> threads = parse_decimal<unsigned>(handed)) set_thread_share(*threads);
    }
    if (const char* pipe = std::getenv(kThreadsPipe)) std::thread(follow_thread_share, fs::path(pipe)).detach();
}

} // namespace ruvo
