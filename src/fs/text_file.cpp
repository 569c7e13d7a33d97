/*
 * Reads and writes whole files as raw bytes, with no check of encoding or line ends. Writing
 * truncates the file in place, and both ways of reading share one loop, where read_text_file
 * simply sets no practical limit.
 */
#include "fs/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"

namespace ruvo
{

void write_text_file(const std::filesystem::path& path, std::string_view text)
{
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) throw EngineError::io(errno);
    write_all(file.get(), text);
}

std::string read_text_file(const std::filesystem::path& path)
{
    return read_file_start(path, std::numeric_limits<std::size_t>::max());
}

std::string read_file_start(const std::filesystem::path& path, std::size_t limit)
{
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw EngineError::io(errno);
    std::string bytes;
    struct stat info {
    };
    // The size only saves reallocations; the loop below decides the length, since a file may grow
    // or, as in /proc, report zero.
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
    char buffer[65536];
    while (bytes.size() < limit) {
        // Asking for no more than is left keeps the result within the limit: with 70000, a full
        // first read leaves 4464.
        const ssize_t got = ::read(file.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EngineError::io(errno);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace ruvo
