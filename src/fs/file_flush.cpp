#include "fs/file_flush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/output_space.h"
#include "runtime/fan_out.h"
#include "text/decimal.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Other programs' unwritten bytes from which the files' own flushes cost less than one
// flush of the file system: writing this much takes about as long as the disk takes to
// empty its cache for a few hundred files.
constexpr std::uint64_t kOthersBytesWorthAvoiding = std::uint64_t{8} << 20;

// Often enough that little is left for the flush after the last write, seldom enough to
// cost nothing beside the writer.
constexpr std::chrono::milliseconds kWritebackPeriod{20};

// Enough flushes side by side to share the journal's commits and the disk's cache
// flushes; more only add threads that wait on the same ones.
constexpr std::size_t kFlushThreads = 8;

// The value in kB of the line "{key}: {n} kB", in bytes.
std::optional<std::uint64_t> meminfo_bytes(std::string_view meminfo, std::string_view key)
{
    for (std::size_t start = 0; start < meminfo.size();) {
        const std::size_t end = std::min(meminfo.find('\n', start), meminfo.size());
        std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(key) || line.substr(key.size()).find(':') != 0) continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (!line.ends_with(" kB")) return std::nullopt;
        line.remove_suffix(3);
        const std::optional<std::uint64_t> kib = parse_decimal<std::uint64_t>(line);
        if (!kib) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> unwritten_bytes_now()
{
    std::ifstream file("/proc/meminfo");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return unwritten_bytes(text);
}

std::uint64_t total_size(int folder_fd, const std::vector<std::string>& names)
{
    std::uint64_t bytes = 0;
    for (const std::string& name : names) {
        struct stat info {
        };
        if (::fstatat(folder_fd, name.c_str(), &info, 0) == 0) bytes += static_cast<std::uint64_t>(info.st_size);
    }
    return bytes;
}

// Starts every file on its way to the disk before any flush waits, so that the flushes
// that follow find the data written or being written, and share the journal's commits.
void start_writing(int folder_fd, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const FileHandle file(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC));
        if (file) ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

// 0, or the errno of the failed flush. A file system that cannot flush (EINVAL) keeps
// nothing to flush, and neither does a file that is not there: naming it says so, as it
// does after a flush of the file system.
int flush_file(int folder_fd, const std::string& name)
{
    const FileHandle file(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return errno == ENOENT ? 0 : errno;
    if (::fsync(file.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

void flush_each_file(int folder_fd, const std::vector<std::string>& names)
{
    if (names.empty()) return;
    start_writing(folder_fd, names);
    // Flushes wait on the disk, not on a processor: their count is the disk's, not the
    // processors' share.
    fan_out(
        names.size(),
        [&](std::size_t at) {
            if (const int error = flush_file(folder_fd, names[at]); error != 0) throw output_io_error(error);
        },
        {}, kFlushThreads);
}

FileHandle open_folder_to_flush(const fs::path& folder)
{
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle) throw EngineError::io(errno);
    return handle;
}

void flush_in(int folder_fd, const std::vector<std::string>& names, FlushWay way)
{
    if (way == FlushWay::EachFile) {
        flush_each_file(folder_fd, names);
    } else if (::syncfs(folder_fd) != 0) {
        throw output_io_error(errno);
    }
}

} // namespace

std::optional<std::uint64_t> unwritten_bytes(std::string_view meminfo)
{
    const std::optional<std::uint64_t> dirty = meminfo_bytes(meminfo, "Dirty");
    const std::optional<std::uint64_t> writeback = meminfo_bytes(meminfo, "Writeback");
    if (!dirty || !writeback) return std::nullopt;
    return *dirty + *writeback;
}

FlushWay choose_flush_way(std::optional<std::uint64_t> unwritten, std::uint64_t own_bytes)
{
    if (!unwritten) return FlushWay::EachFile;
    const std::uint64_t others = *unwritten > own_bytes ? *unwritten - own_bytes : 0;
    return others < kOthersBytesWorthAvoiding ? FlushWay::FileSystem : FlushWay::EachFile;
}

void flush_files(const fs::path& folder, const std::vector<std::string>& names)
{
    const FileHandle folder_fd = open_folder_to_flush(folder);
    const FlushWay way = names.size() == 1
                             ? FlushWay::EachFile
                             : choose_flush_way(unwritten_bytes_now(), total_size(folder_fd.get(), names));
    flush_in(folder_fd.get(), names, way);
}

void flush_files(const fs::path& folder, const std::vector<std::string>& names, FlushWay way)
{
    flush_in(open_folder_to_flush(folder).get(), names, way);
}

WritebackWhileWritten::WritebackWhileWritten(fs::path file)
    : sender_([file = std::move(file)](const std::stop_token& stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          FileHandle handle;
          std::unique_lock lock(mutex);
          while (!wake.wait_for(lock, stop, kWritebackPeriod, [&stop] { return stop.stop_requested(); })) {
              if (!handle) handle = FileHandle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
              // Only a start: a failure shows in the flush that follows.
              if (handle) ::sync_file_range(handle.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
          }
      })
{
}

} // namespace ruvo
