#include "fs/in_flight.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/uuid.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// A record file: entries "+{path}\0" when a temporary is made and "-{path}\0" when it
// is done. NUL ends an entry because no path can hold one.
constexpr std::string_view kRecordExtension = ".run";

struct Record {
    std::mutex mutex;
    FileHandle file;
    fs::path path;
    std::set<std::string> in_flight;
    // A run that ends normally takes its record with it.
    ~Record()
    {
        if (file) ::unlink(path.c_str());
    }
};

Record& record()
{
    static Record instance;
    return instance;
}

void append(char mark, const fs::path& temp)
{
    Record& run = record();
    const std::lock_guard lock(run.mutex);
    if (!run.file) return;
    if (mark == '+') {
        run.in_flight.insert(temp.native());
    } else {
        if (run.in_flight.erase(temp.native()) == 0) return;
        // Nothing is in flight: the record starts over instead of growing for the whole run.
        if (run.in_flight.empty() && ::ftruncate(run.file.get(), 0) == 0) return;
    }
    std::string entry(1, mark);
    entry += temp.native();
    entry += '\0';
    try {
        write_all(run.file.get(), entry);
    } catch (const EngineError&) {
        // A full disk loses an entry, not the output: the sweep is only a tidy-up.
    }
}

// The temporaries a record made and never finished.
std::set<std::string> unfinished(int fd)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    std::set<std::string> open;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string_view entry(text.data() + start, end - start);
        if (entry.size() < 2) continue;
        const std::string path(entry.substr(1));
        if (entry.front() == '+') open.insert(path);
        if (entry.front() == '-') open.erase(path);
    }
    return open;
}

} // namespace

void start_in_flight_record(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw EngineError::io(error);
    // Made under a name the sweep ignores and locked before it gets its own, so another
    // copy's sweep can never take a record that is just being started for a dead one.
    const std::string id = new_uuid_hex();
    const fs::path starting = folder / (id + ".new");
    const fs::path named = folder / (id + std::string(kRecordExtension));
    FileHandle file(::open(starting.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!file) throw EngineError::io(errno);
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::rename(starting.c_str(), named.c_str()) != 0) {
        const int code = errno;
        ::unlink(starting.c_str());
        throw EngineError::io(code);
    }
    Record& run = record();
    const std::lock_guard lock(run.mutex);
    if (run.file) ::unlink(run.path.c_str());
    run.file = std::move(file);
    run.path = named;
    run.in_flight.clear();
}

void note_temp_made(const fs::path& temp)
{
    append('+', temp);
}

void note_temp_done(const fs::path& temp)
{
    append('-', temp);
}

std::size_t sweep_abandoned_temps(const fs::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (path.extension() != kRecordExtension) continue;
        const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A running copy holds its record locked; this one's own is locked too.
        if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        for (const std::string& temp : unfinished(file.get())) {
            if (!is_temp_output_name(fs::path(temp).filename().native())) continue;
            if (::unlink(temp.c_str()) == 0) ++removed;
        }
        ::unlink(path.c_str());
    }
    return removed;
}

} // namespace ruvo
