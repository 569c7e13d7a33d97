#include "platform/child_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "fs/file_handle.h"

extern char** environ;

namespace ruvo
{
namespace
{

// The guard is the system shell running this script, so that it costs a few hundred
// kilobytes instead of a copy of this process. It reads "+ GROUP" and "- GROUP" lines
// until its input ends, which happens only when every copy of our end is closed: when
// this process is gone. Then it kills each group still listed.
constexpr const char* kGuardScript = R"(trap '' HUP INT QUIT TERM PIPE
groups=' '
while read -r change group; do
    case $change in
    +) groups="$groups$group " ;;
    -) case $groups in *" $group "*) groups="${groups%% $group *} ${groups#* $group }" ;; esac ;;
    esac
done
for group in $groups; do kill -KILL -"$group" 2>/dev/null; done
)";

struct Guard {
    std::mutex mutex;
    bool tried = false;
    FileHandle list; // our end of the guard's standard input
};

Guard& guard()
{
    static Guard instance;
    return instance;
}

// Starts the guard in a session of its own (a terminal's Ctrl+C or hang-up never reaches
// it), reading from a socket whose other end only this process holds.
void start(Guard& state)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    FileHandle ours(ends[0]);
    const FileHandle theirs(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);

    char shell[] = "/bin/sh";
    char flag[] = "-c";
    std::string script = kGuardScript;
    char name[] = "ruvo-child-guard";
    char* argv[] = {shell, flag, script.data(), name, nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return;
    state.list = std::move(ours);
}

void start_once(Guard& state)
{
    if (state.tried) return;
    state.tried = true;
    start(state);
}

void tell(char change, pid_t group)
{
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    start_once(state);
    if (!state.list) return;
    const std::string line = std::string(1, change) + " " + std::to_string(group) + "\n";
    // One short line is sent whole; a guard that is gone is no reason to fail a conversion.
    while (::send(state.list.get(), line.data(), line.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

} // namespace

void start_child_guard()
{
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    start_once(state);
}

void guard_child_group(pid_t group)
{
    tell('+', group);
}

void release_child_group(pid_t group)
{
    tell('-', group);
}

} // namespace ruvo
