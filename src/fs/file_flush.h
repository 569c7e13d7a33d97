#pragma once
// Makes many files of one folder durable at once, before any of them gets its name. One
// flush of the folder's file system (syncfs) costs a single commit of its journal, but
// it also writes every byte any other program has left unwritten on that disk. The
// files' own flushes, run side by side, wait for no other program, but each may ask the
// disk to empty its cache. The first is taken while little else waits to be written, the
// second otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ruvo
{

enum class FlushWay { FileSystem, EachFile };

// The bytes waiting to be written to a disk, as /proc/meminfo gives them ("Dirty" and
// "Writeback"); nothing when the text lacks either.
std::optional<std::uint64_t> unwritten_bytes(std::string_view meminfo);

// The cheaper way for files of `own_bytes` while `unwritten` bytes wait in all (theirs
// among them), or nothing known.
FlushWay choose_flush_way(std::optional<std::uint64_t> unwritten, std::uint64_t own_bytes);

// Makes each named file of the folder durable, the way the system's state makes cheaper
// or the way given. Throws output_io_error with the first failure.
void flush_files(const std::filesystem::path& folder, const std::vector<std::string>& names);
void flush_files(const std::filesystem::path& folder, const std::vector<std::string>& names, FlushWay way);

// While it lives, sends what another program has written so far of a file on its way to the
// disk, a little at a time, so that the flush before the file is named waits only for the
// last of it. A file written once from start to end gains; one written again in place
// would be sent twice.
class WritebackWhileWritten
{
  public:
    explicit WritebackWhileWritten(std::filesystem::path file);

  private:
    std::jthread sender_;
};

} // namespace ruvo
