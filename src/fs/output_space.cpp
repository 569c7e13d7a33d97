#include "fs/output_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ruvo
{

EngineError not_enough_space()
{
    return EngineError::io_text("There is not enough space in the output folder");
}

bool is_out_of_space(int os_code)
{
    return os_code == ENOSPC || os_code == EDQUOT;
}

EngineError output_io_error(int os_code)
{
    return is_out_of_space(os_code) ? not_enough_space() : EngineError::io(os_code);
}

bool folder_out_of_space(const std::filesystem::path& folder)
{
    // A write that failed for want of room leaves less than one of a program's write
    // buffers free; a mebibyte is well above any of them.
    constexpr std::uint64_t kNextToNothing = 1 << 20;
    struct statvfs info {
    };
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return std::uint64_t{info.f_bavail} * info.f_frsize < kNextToNothing || (info.f_files > 0 && info.f_favail == 0);
}

std::optional<EngineError> output_folder_unwritable(const std::filesystem::path& folder)
{
    // The system's own answer for this process: a read-only disk refuses even root.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        return EngineError::io_text("The output folder no longer exists");
    case EROFS:
        return EngineError::io_text("The output folder's disk is read-only");
    case EACCES:
    case EPERM:
        return EngineError::io_text("The output folder cannot be written to");
    default:
        return std::nullopt;
    }
}

} // namespace ruvo
