/*
 * Runs a long-lived child and exchanges lines with it: its input is a socket pair, its output and
 * errors are pipes. read_line does the pumping, moving output into pending_ and error text into
 * tail_ while it looks for a whole line. wait collects the last error text, kills the group, reaps
 * the child and sets pid_ to 0 under mutex_, after which kill does nothing. Error text is read
 * only inside read_line and wait, so the child may block on a full error pipe until one of them
 * runs.
 */
#include "platform/child_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/error.h"

namespace ruvo
{
namespace
{

std::pair<FileHandle, FileHandle> make_pipe()
{
    int fds[2];
    // O_CLOEXEC keeps these descriptors out of any other program this process starts; a stray copy
    // of the write end would hold back the end of the output.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw EngineError::io(errno);
    return {FileHandle(fds[0]), FileHandle(fds[1])};
}

// Standard input is one end of a socket pair rather than a pipe, so that writing to a
// child that has gone fails with EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE.
std::pair<FileHandle, FileHandle> make_socket_pair()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw EngineError::io(errno);
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    return {FileHandle(fds[0]), FileHandle(fds[1])};
}

} // namespace

ChildSession::ChildSession(const ChildCommand& command, std::size_t stderr_lines_kept) : tail_(stderr_lines_kept)
{
    // The child's three ends stay in these local handles, which go away with the constructor. A
    // write end of the output kept here would stop read_line from ever seeing its end.
    auto [in_read, in_write] = make_socket_pair();
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    pid_ = spawn_child(command, in_read.get(), out_write.get(), err_write.get());
    ended_ = FileHandle(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    input_ = std::move(in_write);
    output_ = std::move(out_read);
    errors_ = std::move(err_read);
}

ChildSession::~ChildSession()
{
    // The kill comes before wait, which would otherwise sit draining the errors of a child that is
    // still running. After an earlier wait both calls find pid_ at 0 and do nothing.
    input_.reset();
    kill();
    wait();
}

bool ChildSession::write_line(std::string_view line)
{
    std::string bytes(line);
    bytes += '\n';
    std::size_t sent = 0;
    // send may take only part of a long line, so the loop goes on from the first unsent byte.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(input_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ChildSession::read_line()
{
    std::array<char, 65536> buffer{};
    for (;;) {
        // Buffered lines go first: after a chunk "a\nb\n" this call returns "a", and the next
        // returns "b" without polling, even if the output has closed since.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (!output_) return std::nullopt;
        std::array<pollfd, 3> fds{};
        fds[0] = {output_.get(), POLLIN, 0};
        fds[1] = {errors_.get(), POLLIN, 0};
        fds[2] = {ended_.get(), POLLIN, 0};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw EngineError::io(errno);
        }
        // A pidfd stays readable after the child's end, so its handle is dropped; kept, it would
        // wake every later poll at once.
        if (fds[2].revents != 0) {
            // Not reaped yet, so the group's number is still its own.
            ended_.reset();
            kill();
        }
        // The returned view points into the shared buffer and must be used before the next drain.
        // End of file or a real error closes the handle; an interrupted read leaves it open for
        // another round.
        const auto drain = [&](FileHandle& fd) {
            const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return std::string_view();
            if (got <= 0) fd.reset();
            return got > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(got)) : std::string_view();
        };
        if (fds[1].revents != 0) tail_.feed(drain(errors_));
        if (fds[0].revents != 0) pending_.append(drain(output_));
    }
}

void ChildSession::kill()
{
    const std::lock_guard lock(mutex_);
    // The check matters: killpg with 0 would signal this process's own group.
    if (pid_ > 0) ::killpg(pid_, SIGKILL);
}

int ChildSession::wait()
{
    const std::lock_guard lock(mutex_);
    if (pid_ > 0) {
        // What the child still says on standard error after closing its output (a crash report).
        while (errors_) {
            pollfd fd{errors_.get(), POLLIN, 0};
            // The two seconds limit each silence, not the whole drain.
            if (::poll(&fd, 1, 2000) <= 0) break;
            std::array<char, 4096> buffer{};
            const ssize_t got = ::read(errors_.get(), buffer.data(), buffer.size());
            if (got <= 0) break;
            tail_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
        errors_.reset();
        ::killpg(pid_, SIGKILL);
        // The group is killed before the reap, while the unreaped child still keeps its number
        // from being reused.
        exit_code_ = reap_child(pid_);
        pid_ = 0;
        tail_.finish();
    }
    return exit_code_;
}

pid_t ChildSession::pid()
{
    const std::lock_guard lock(mutex_);
    return pid_;
}

std::vector<std::string> ChildSession::stderr_tail()
{
    const std::lock_guard lock(mutex_);
    return tail_.lines();
}

} // namespace ruvo
