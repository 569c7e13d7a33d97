#pragma once
// One running instance per user: the first process binds an abstract Unix socket
// named after the application identifier and the user; a later launch connects to
// it, hands over its message and ends. Abstract sockets vanish with their process,
// so a crash never leaves a stale lock behind, and no session bus is needed.
// Any local user can bind an abstract name, so both sides check that the other end
// belongs to the same user: a launch never hands its files to a stranger.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

#include "fs/file_handle.h"

namespace ruvo
{

class SingleInstance
{
  public:
    enum class Role { Primary, Forwarded, Unavailable };

    // Becomes the primary instance, or forwards `message` to the running one of
    // `user` (and waits for its receipt). Unavailable when sockets cannot be used at
    // all or the name is held by another user's process: the caller then runs
    // without the single-instance guard.
    static SingleInstance acquire(std::string_view name, std::string_view message, uid_t user = ::getuid());

    Role role() const { return role_; }
    // The listening socket of the primary instance; poll it for readability.
    int listen_fd() const { return listener_.get(); }
    // Accepts one waiting launch and reads its message; nothing when none was
    // waiting, it is another user's, or it did not send a complete message in time.
    std::optional<std::string> accept_message();

    // The socket name for an application identifier: includes the user id, because
    // the abstract namespace is shared by every user of the machine, and the display.
    static std::string socket_name(std::string_view identifier);

  private:
    SingleInstance(Role role, FileHandle listener, uid_t user)
        : role_(role), listener_(std::move(listener)), user_(user)
    {
    }
    Role role_;
    FileHandle listener_;
    uid_t user_;
};

} // namespace ruvo
