/*
 * Passes the duty to close a descriptor from handle to handle: a moved-from handle is left with
 * -1, so its destructor closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace ruvo
{

// Owns a file descriptor and closes it when dropped. -1 means none.
class FileHandle
{
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    // Only lends the descriptor: the handle still closes it, so callers must not.
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace ruvo
