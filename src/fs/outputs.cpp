#include "fs/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "core/uuid.h"
#include "fs/file_handle.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

bool entry_exists(const fs::path& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// Deletes the file now, or hands it to the background loop when it is still there.
void delete_temp_file(const fs::path& path)
{
    if (::unlink(path.c_str()) == 0 || !entry_exists(path)) return;
    std::thread(retry_delete, path).detach();
}

// Makes the file's contents durable before it gets its final name, so a crash
// cannot leave a complete-looking name over an empty file.
void sync_file(const fs::path& path)
{
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw EngineError::io(errno);
    if (::fsync(file.get()) != 0 && errno != EINVAL) throw EngineError::io(errno);
}

// Moves `from` to `to` unless something is already there: true on success,
// false when the name is taken. Falls back to an exclusive reservation where the
// file system has no no-replace rename.
bool rename_no_replace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw EngineError::io(errno);

    const FileHandle reservation(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!reservation) {
        if (errno == EEXIST) return false;
        throw EngineError::io(errno);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throw EngineError::io(error);
    }
    return true;
}

} // namespace

void copy_onto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw EngineError::io(error);
}

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw EngineError::io(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(std::exchange(other.keep_, true))
{
}

TempFile::~TempFile()
{
    if (!keep_ && !path_.empty()) delete_temp_file(path_);
}

fs::path temp_output_path(const fs::path& folder, std::string_view stem)
{
    return folder / ("." + std::string(stem) + "." + new_uuid_hex() + ".part");
}

TempFile new_temp_output(const fs::path& folder, std::string_view stem)
{
    return TempFile(temp_output_path(folder, stem));
}

fs::path numbered_name(const fs::path& folder, std::string_view stem, std::string_view ext, unsigned n)
{
    std::string name(stem);
    if (n > 0) name += " (" + std::to_string(n) + ")";
    if (!ext.empty()) name += "." + std::string(ext);
    return folder / name;
}

fs::path persist_unique_name(TempFile temp, const fs::path& folder, std::string_view stem, std::string_view ext)
{
    sync_file(temp.path());
    for (;;) {
        // Any entry counts as taken, a dangling link too, so the search always ends.
        unsigned n = 0;
        while (entry_exists(numbered_name(folder, stem, ext, n)))
            ++n;
        const fs::path candidate = numbered_name(folder, stem, ext, n);
        if (rename_no_replace(temp.path(), candidate)) {
            temp.keep();
            return candidate;
        }
        // Another writer took the name after the search: search again from the start.
    }
}

fs::path write_output_unique(const fs::path& folder, std::string_view stem, std::string_view ext,
                             std::string_view bytes, const CancelFn& cancelled)
{
    TempFile temp = new_temp_output(folder, stem);
    {
        const FileHandle file(::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file) throw EngineError::io(errno);
        write_all(file.get(), bytes);
    }
    if (cancelled && cancelled()) throw EngineError::cancelled();
    return persist_unique_name(std::move(temp), folder, stem, ext);
}

void replace_file_atomically(const fs::path& path, std::string_view bytes)
{
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    TempFile temp = new_temp_output(folder, path.filename().native());
    {
        const FileHandle file(::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file) throw EngineError::io(errno);
        write_all(file.get(), bytes);
        if (::fsync(file.get()) != 0 && errno != EINVAL) throw EngineError::io(errno);
    }
    if (::rename(temp.path().c_str(), path.c_str()) != 0) throw EngineError::io(errno);
    temp.keep();
}

void retry_delete(fs::path path)
{
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(250ms);
        std::error_code ignored;
        if (fs::remove(path, ignored) || !entry_exists(path)) return;
    }
}

fs::path make_work_dir()
{
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) throw EngineError::io(error);
    fs::create_directories(temp, error);
    if (error) throw EngineError::io(error);
    const fs::path folder = temp / ("ruvo-work-" + new_uuid_hex());
    if (::mkdir(folder.c_str(), 0700) != 0) throw EngineError::io(errno);
    return folder;
}

WorkDir::~WorkDir()
{
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace ruvo
