#include "fs/outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "core/error.h"
#include "core/uuid.h"
#include "fs/file_flush.h"
#include "fs/file_handle.h"
#include "fs/in_flight.h"
#include "fs/output_space.h"
#include "fs/temp_watch.h"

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
    if (::fsync(file.get()) != 0 && errno != EINVAL) throw output_io_error(errno);
}

// Makes the folder's new names durable.
void sync_folder(int folder_fd)
{
    if (::fsync(folder_fd) != 0 && errno != EINVAL) throw EngineError::io(errno);
}

FileHandle open_folder(const fs::path& folder)
{
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle) throw EngineError::io(errno);
    return handle;
}

EngineError name_too_long(const fs::path& name)
{
    return EngineError::message("The output's name is too long for its folder (" +
                                std::to_string(name.filename().native().size()) +
                                " bytes). Give the input a shorter name and convert it again.");
}

// Moves `from` (in the folder open as `from_dir`, or any path with AT_FDCWD) to `to` (the
// same with `to_dir`) unless something is already there: true on success, false when
// the name is taken. Falls back to an exclusive reservation where the file system has
// no no-replace rename.
bool rename_no_replace(int from_dir, const fs::path& from, int to_dir, const fs::path& to)
{
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno == ENAMETOOLONG) throw name_too_long(to);
    if (errno != EINVAL && errno != ENOSYS) throw EngineError::io(errno);

    const FileHandle reservation(::openat(to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!reservation) {
        if (errno == EEXIST) return false;
        if (errno == ENAMETOOLONG) throw name_too_long(to);
        throw EngineError::io(errno);
    }
    if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(to_dir, to.c_str(), 0);
        throw EngineError::io(error);
    }
    return true;
}

// Gives the finished file (`from` as rename_no_replace takes it) the first free name in
// `folder`, open as `folder_fd` or AT_FDCWD, and returns it. The names are tried in
// order and the first the rename takes wins: any entry counts as taken, a folder or a
// dangling link too, so the search always ends, and a name another writer takes
// meanwhile is passed by.
fs::path move_to_free_name(int from_dir, const fs::path& from, int folder_fd, const fs::path& folder,
                           std::string_view stem, std::string_view ext)
{
    const fs::path base = folder_fd == AT_FDCWD ? folder : fs::path();
    for (unsigned n = 0;; ++n) {
        const fs::path candidate = numbered_name(base, stem, ext, n);
        if (rename_no_replace(from_dir, from, folder_fd, candidate)) return folder / candidate.filename();
    }
}

// Whether the two open folders are on one mount, so that a file moves between them by a
// rename; false where the system cannot tell.
bool on_one_mount(int a, int b)
{
    struct statx first {
    };
    struct statx second {
    };
    if (::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &first) != 0 ||
        ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &second) != 0)
        return false;
    return (first.stx_mask & second.stx_mask & STATX_MNT_ID) != 0 && first.stx_mnt_id == second.stx_mnt_id;
}

constexpr std::string_view kTempPrefix = ".ruvo-";
constexpr std::string_view kTempSuffix = ".part";

} // namespace

void copy_onto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Copied here rather than by std::filesystem::copy_file, which can take a copy that a
    // full disk cut short for a whole one.
    const FileHandle source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) throw EngineError::io(errno);
    const FileHandle target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!target) throw output_io_error(errno);
    bool in_kernel = true;
    std::string buffer;
    for (;;) {
        if (in_kernel) {
            const ssize_t copied =
                ::copy_file_range(source.get(), nullptr, target.get(), nullptr, std::size_t{1} << 30, 0);
            if (copied == 0) return;
            if (copied > 0) continue;
            if (errno == EINTR) continue;
            // Between file systems that cannot copy in the kernel, by reading and writing.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                throw output_io_error(errno);
            in_kernel = false;
            buffer.resize(std::size_t{1} << 20);
        }
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EngineError::io(errno);
        if (got == 0) return;
        if (!write_fully(target.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            throw output_io_error(errno);
    }
}

void write_all(int fd, std::string_view bytes)
{
    if (!write_fully(fd, bytes)) throw EngineError::io(errno);
}

bool write_fully(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

TempFile::TempFile(fs::path path) : path_(std::move(path))
{
    note_temp_made(path_);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(std::exchange(other.keep_, true))
{
}

TempFile::~TempFile()
{
    if (path_.empty()) return;
    if (!keep_) delete_temp_file(path_);
    note_temp_done(path_);
}

namespace
{

std::function<void(const fs::path&)>& temp_output_watch()
{
    static std::function<void(const fs::path&)> watch;
    return watch;
}

} // namespace

void watch_temp_outputs(std::function<void(const fs::path&)> made)
{
    temp_output_watch() = std::move(made);
}

fs::path temp_output_path(const fs::path& folder)
{
    fs::path path = folder / (std::string(kTempPrefix) + new_uuid_hex() + std::string(kTempSuffix));
    if (const auto& watch = temp_output_watch()) watch(path);
    return path;
}

TempFile new_temp_output(const fs::path& folder)
{
    return TempFile(temp_output_path(folder));
}

bool is_temp_output_name(std::string_view name)
{
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
    const std::string_view id = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
    fs::path named = move_to_free_name(AT_FDCWD, temp.path(), AT_FDCWD, folder, stem, ext);
    temp.keep();
    return named;
}

std::vector<fs::path> persist_unique_names(std::vector<PendingOutput> outputs, const fs::path& folder)
{
    std::vector<fs::path> named;
    if (outputs.empty()) return named;
    if (outputs.size() == 1) {
        PendingOutput& only = outputs.front();
        named.push_back(persist_unique_name(std::move(only.temp), folder, only.stem, only.ext));
        return named;
    }
    std::vector<std::string> files;
    files.reserve(outputs.size());
    for (const PendingOutput& output : outputs)
        files.push_back(output.temp.path().filename());
    flush_files(folder, files);
    const FileHandle folder_fd = open_folder(folder);
    named.reserve(outputs.size());
    for (PendingOutput& output : outputs) {
        named.push_back(
            move_to_free_name(AT_FDCWD, output.temp.path(), folder_fd.get(), folder, output.stem, output.ext));
        output.temp.keep();
    }
    sync_folder(folder_fd.get());
    return named;
}

std::vector<fs::path> persist_work_outputs(const fs::path& work_folder, std::vector<WorkOutput> outputs,
                                           const fs::path& folder, const WorkOutputCheck& check)
{
    const auto check_all = [&] {
        if (!check) return;
        for (const WorkOutput& output : outputs)
            check(output);
    };
    if (outputs.empty()) return {};
    const FileHandle work_fd = open_folder(work_folder);
    const FileHandle folder_fd = open_folder(folder);
    if (!on_one_mount(work_fd.get(), folder_fd.get())) {
        check_all();
        std::vector<PendingOutput> copies;
        copies.reserve(outputs.size());
        for (WorkOutput& output : outputs) {
            TempFile temp = new_temp_output(folder);
            copy_onto(work_folder / output.file, temp.path());
            copies.push_back({std::move(temp), std::move(output.stem), std::move(output.ext)});
        }
        return persist_unique_names(std::move(copies), folder);
    }
    // The work folder is on the output folder's file system: its files are made durable
    // where they are, while they are checked, and each is then moved straight to its name.
    std::vector<std::string> files;
    files.reserve(outputs.size());
    for (const WorkOutput& output : outputs)
        files.push_back(output.file);
    std::exception_ptr flush_error;
    {
        const std::jthread flush([&] {
            try {
                flush_files(work_folder, files);
            } catch (...) {
                flush_error = std::current_exception();
            }
        });
        check_all();
    }
    if (flush_error) std::rethrow_exception(flush_error);
    std::vector<fs::path> named;
    named.reserve(outputs.size());
    for (const WorkOutput& output : outputs)
        named.push_back(
            move_to_free_name(work_fd.get(), output.file, folder_fd.get(), folder, output.stem, output.ext));
    sync_folder(folder_fd.get());
    return named;
}

fs::path write_output_unique(const fs::path& folder, std::string_view stem, std::string_view ext,
                             std::string_view bytes, const CancelFn& cancelled)
{
    TempFile temp = new_temp_output(folder);
    {
        const FileHandle file(::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file) throw output_io_error(errno);
        if (!write_fully(file.get(), bytes)) throw output_io_error(errno);
    }
    if (cancelled && cancelled()) throw EngineError::cancelled();
    return persist_unique_name(std::move(temp), folder, stem, ext);
}

void replace_file_atomically(const fs::path& path, std::string_view bytes)
{
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    TempFile temp = new_temp_output(folder);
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

namespace
{

constexpr std::string_view kJobPrefix = "ruvo-work-";
constexpr std::string_view kOfficePrefix = "ruvo-office-";

fs::path system_temp_dir()
{
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) throw EngineError::io(error);
    fs::create_directories(temp, error);
    if (error) throw EngineError::io(error);
    return temp;
}

} // namespace

WorkDir::WorkDir(WorkDirKind kind)
{
    // Made and locked under a name the sweep passes over, so that another copy's sweep
    // never sees the folder unlocked.
    const fs::path temp = system_temp_dir();
    const std::string id = new_uuid_hex();
    const fs::path starting = temp / ("ruvo-starting-" + id);
    const fs::path named = temp / (std::string(kind == WorkDirKind::Job ? kJobPrefix : kOfficePrefix) + id);
    if (::mkdir(starting.c_str(), 0700) != 0) throw EngineError::io(errno);
    FileHandle lock(::open(starting.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || ::rename(starting.c_str(), named.c_str()) != 0) {
        const int code = errno;
        ::rmdir(starting.c_str());
        throw EngineError::io(code);
    }
    path_ = named;
    lock_ = std::move(lock);
}

WorkDir::~WorkDir()
{
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    // The folder is gone from view; the last close of its lock frees it on the disk, which
    // can wait milliseconds for the file system's journal, so a thread of its own does it.
    try {
        std::thread([lock = std::move(lock_)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the lock is closed here instead.
    }
}

fs::path WorkDir::keep_as(std::string_view name)
{
    fs::path kept = path_;
    for (unsigned n = 0;; ++n) {
        const fs::path candidate = numbered_name(path_.parent_path(), name, "", n);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            kept = candidate;
            break;
        }
        if (errno != EEXIST) break;
    }
    path_.clear();
    lock_.reset();
    return kept;
}

std::size_t sweep_abandoned_work_dirs()
{
    std::size_t removed = 0;
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) return 0;
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        const std::string name = path.filename().native();
        if (!name.starts_with(kJobPrefix) && !name.starts_with(kOfficePrefix)) continue;
        struct stat info {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        const FileHandle lock(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A running copy holds each of its folders locked.
        if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::error_code ignored;
        if (fs::remove_all(path, ignored) > 0) ++removed;
    }
    return removed;
}

} // namespace ruvo
