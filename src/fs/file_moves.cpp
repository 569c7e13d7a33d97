#include "fs/file_moves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/output_space.h"
#include "fs/outputs.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// False when the name is taken. A file system without a no-replace rename is given a
// plain one: the folders this moves into are new and the program's own.
bool rename_if_free(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat taken {
    };
    if (::lstat(to.c_str(), &taken) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

struct MovedFile {
    fs::path from;
    fs::path to;
    bool copied = false;
};

// Puts back what an unfinished move did: renamed files go back, copies are deleted.
void undo_moves(const std::vector<MovedFile>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        if (it->copied)
            ::unlink(it->to.c_str());
        else
            ::rename(it->to.c_str(), it->from.c_str());
    }
}

MovedFile move_one(const fs::path& from, const fs::path& folder)
{
    const fs::path to = folder / from.filename();
    if (rename_if_free(from, to)) return {from, to, false};
    if (errno != EXDEV) throw output_io_error(errno);
    TempFile copy = new_temp_output(folder);
    copy_checked(from, copy.path());
    if (!rename_if_free(copy.path(), to)) throw output_io_error(errno);
    copy.keep();
    return {from, to, true};
}

} // namespace

void copy_checked(const fs::path& from, const fs::path& to)
{
    copy_onto(from, to);
    struct stat source {
    };
    if (::stat(from.c_str(), &source) != 0) throw EngineError::io(errno);
    const FileHandle copy(::open(to.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy) throw output_io_error(errno);
    // A disk that runs out of room while it writes out what it had accepted says so here.
    if (::fsync(copy.get()) != 0 && errno != EINVAL) throw output_io_error(errno);
    struct stat copied {
    };
    if (::fstat(copy.get(), &copied) != 0) throw output_io_error(errno);
    if (copied.st_size != source.st_size)
        throw EngineError::io_text("the copy of \"" + display_path(from) + "\" is incomplete (" +
                                   std::to_string(copied.st_size) + " of " + std::to_string(source.st_size) +
                                   " bytes)");
}

void move_files_into(const std::vector<fs::path>& files, const fs::path& folder)
{
    std::vector<MovedFile> moved;
    try {
        for (const fs::path& file : files)
            moved.push_back(move_one(file, folder));
        const FileHandle folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_fd) throw output_io_error(errno);
        if (::fsync(folder_fd.get()) != 0 && errno != EINVAL) throw output_io_error(errno);
    } catch (...) {
        undo_moves(moved);
        throw;
    }
    for (const MovedFile& file : moved) {
        if (file.copied) ::unlink(file.from.c_str());
    }
}

} // namespace ruvo
