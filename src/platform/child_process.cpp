#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "fs/file_handle.h"
#include "platform/child_guard.h"
#include "text/line_tail.h"

extern char** environ;

namespace ruvo
{
namespace
{

using Clock = std::chrono::steady_clock;

struct Pipe {
    FileHandle read_end;
    FileHandle write_end;
};

Pipe make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw EngineError::io(errno);
    return {FileHandle(fds[0]), FileHandle(fds[1])};
}

// Frees the spawn structures however the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string_view variable_name(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// This process's environment with the command's entries put in place of (or beside)
// those of the same name. The pointers stay valid while `command` and `environ` do.
std::vector<char*> child_environment(const ChildCommand& command)
{
    std::vector<char*> entries;
    for (char** inherited = environ; *inherited != nullptr; ++inherited) {
        const std::string_view name = variable_name(*inherited);
        const bool replaced = std::any_of(command.environment.begin(), command.environment.end(),
                                          [name](const std::string& own) { return variable_name(own) == name; });
        if (!replaced) entries.push_back(*inherited);
    }
    for (const std::string& own : command.environment)
        entries.push_back(const_cast<char*>(own.c_str()));
    entries.push_back(nullptr);
    return entries;
}

// The limit a job worker sets itself (engines/programs/job_worker.h) is its own: the
// programs it starts without a limit of their own get the hard limit back. The child runs
// its first instructions under the worker's; a program it starts from then on has the
// child's.
void give_back_worker_memory_limit(pid_t pid)
{
    rlimit own{};
    if (std::getenv("RUVO_WORKER_MEMORY_LIMIT") == nullptr || ::getrlimit(RLIMIT_DATA, &own) != 0) return;
    if (own.rlim_cur == own.rlim_max) return;
    const rlimit limit{own.rlim_max, own.rlim_max};
    ::prlimit(pid, RLIMIT_DATA, &limit, nullptr);
}

// A program given a data limit is started through util-linux's prlimit, which sets the
// limit and then runs the program in its place: the limit holds from the program's first
// instruction, and so for everything it starts (a limit set on a child already started
// could come after a quick shell script had started its program).
ChildCommand under_data_limit(const ChildCommand& command, std::uint64_t data_limit)
{
    // A program that cannot be started fails as the start itself would fail it.
    if (command.program.is_absolute() && ::access(command.program.c_str(), X_OK) != 0) throw EngineError::io(errno);
    rlimit own{};
    rlim_t soft = data_limit;
    if (::getrlimit(RLIMIT_DATA, &own) == 0) soft = std::min<rlim_t>(soft, own.rlim_max);
    ChildCommand limited = command;
    limited.program = "/usr/bin/prlimit";
    limited.args = {"--data=" + std::to_string(soft) + ":", "--", command.program.string()};
    limited.args.insert(limited.args.end(), command.args.begin(), command.args.end());
    return limited;
}

} // namespace

pid_t spawn_child(const ChildCommand& given, int stdin_fd, int stdout_fd, int stderr_fd,
                  const std::filesystem::path& working_dir, std::optional<std::uint64_t> data_limit)
{
    const ChildCommand command = data_limit ? under_data_limit(given, *data_limit) : given;
    // Started before the first child, so no child is ever without it.
    start_child_guard();
    SpawnSetup setup;
    if (stdin_fd < 0) {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&setup.actions, stdin_fd, STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, stdout_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, stderr_fd, STDERR_FILENO);
    // Descriptors the rest of the program opened without close-on-exec stay with us.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());

    // A group of its own, so the child and everything it starts can be killed together;
    // default signal handling and no blocked signals, whatever this process has set.
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);

    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& arg : command.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp = child_environment(command);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0) throw EngineError::io(error);
    guard_child_group(pid);
    if (!data_limit) give_back_worker_memory_limit(pid);
    return pid;
}

namespace
{

// True once the child has exited (it stays a zombie until reaped).
bool has_exited(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

} // namespace

int reap_child(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    release_child_group(pid);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

namespace
{

// Owns a started child: whatever way the run ends, the whole group is killed and the child reaped.
class RunningChild
{
  public:
    explicit RunningChild(pid_t pid) : pid_(pid) {}
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild()
    {
        if (pid_ > 0) finish();
    }

    pid_t pid() const { return pid_; }

    // Kills what is left of the group (the child may have started others) and reaps the child.
    int finish()
    {
        ::killpg(pid_, SIGKILL);
        const int code = reap_child(pid_);
        pid_ = 0;
        return code;
    }

  private:
    pid_t pid_;
};

int open_pidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

ChildResult run_child(const ChildCommand& command, const ChildRunOptions& options)
{
    ChildResult result;
    if (options.stop.stop_requested()) {
        result.end = ChildEnd::Stopped;
        return result;
    }

    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const FileHandle wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) throw EngineError::io(errno);

    RunningChild child(
        spawn_child(command, -1, out.write_end.get(), err.write_end.get(), options.working_dir, options.data_limit));
    out.write_end.reset();
    err.write_end.reset();
    // Without a process file descriptor (old kernels) the loop looks at the child every 50 ms.
    const FileHandle exit_fd(open_pidfd(child.pid()));

    const std::stop_callback on_stop(options.stop, [&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake.get(), &one, sizeof one);
    });

    LineTail stderr_tail(options.stderr_lines_kept, options.on_stderr_line);
    const std::optional<Clock::time_point> deadline =
        options.time_limit ? std::optional(Clock::now() + *options.time_limit) : std::nullopt;
    std::array<char, 65536> buffer{};
    bool exited = false;

    const auto drain = [&](FileHandle& pipe, bool is_stdout) {
        const ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (got <= 0) {
            pipe.reset();
            return;
        }
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        if (!is_stdout) {
            stderr_tail.feed(chunk);
        } else if (options.on_stdout) {
            options.on_stdout(chunk);
        } else {
            result.stdout_bytes.append(chunk);
        }
    };

    // Runs until the child has exited and both pipes are closed. Once the child has
    // exited, anything it left behind in its group is killed, which closes the pipes;
    // a process that left the group and keeps them open is given two seconds.
    Clock::time_point give_up_reading{};
    while (!exited || out.read_end || err.read_end) {
        std::array<pollfd, 4> fds{};
        fds[0] = {out.read_end.get(), POLLIN, 0};
        fds[1] = {err.read_end.get(), POLLIN, 0};
        fds[2] = {exited ? -1 : exit_fd.get(), POLLIN, 0};
        fds[3] = {wake.get(), POLLIN, 0};

        int timeout_ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        if (!exit_fd && !exited && (timeout_ms < 0 || timeout_ms > 50)) timeout_ms = 50;
        if (exited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up_reading - Clock::now());
            if (left.count() <= 0) break;
            timeout_ms = static_cast<int>(left.count());
        }

        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0 && errno != EINTR) throw EngineError::io(errno);

        if (fds[3].revents != 0) {
            result.end = ChildEnd::Stopped;
            break;
        }
        if (fds[0].revents != 0) drain(out.read_end, true);
        if (fds[1].revents != 0) drain(err.read_end, false);
        if (!exited && has_exited(child.pid())) {
            exited = true;
            give_up_reading = Clock::now() + std::chrono::seconds(2);
            ::killpg(child.pid(), SIGKILL);
        }
        if (!exited && deadline && Clock::now() >= *deadline) {
            result.end = ChildEnd::TimedOut;
            break;
        }
    }

    result.exit_code = child.finish();
    // A stopped child is heard out: what it wrote before it was killed is in the pipe
    // still (a worker names there the files it made, for its parent to remove).
    while (result.end == ChildEnd::Stopped && out.read_end) {
        pollfd rest{out.read_end.get(), POLLIN, 0};
        if (::poll(&rest, 1, 0) <= 0 || rest.revents == 0) break;
        drain(out.read_end, true);
    }
    stderr_tail.finish();
    result.stderr_tail = stderr_tail.lines();
    return result;
}

} // namespace ruvo
