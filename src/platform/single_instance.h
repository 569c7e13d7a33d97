#pragma once
// One running instance per user: the first process binds an abstract Unix socket
// named after the application identifier and the user; a later launch connects to
// it, hands over its message and ends. Abstract sockets vanish with their process,
// so a crash never leaves a stale lock behind, and no session bus is needed.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "fs/file_handle.h"

namespace ruvo
{

class SingleInstance
{
  public:
    enum class Role { Primary, Forwarded, Unavailable };

    // Becomes the primary instance, or forwards `message` to the running one (and
    // waits for its receipt). Unavailable when sockets cannot be used at all: the
    // caller then runs without the single-instance guard.
    static SingleInstance acquire(std::string_view name, std::string_view message);

    Role role() const { return role_; }
    // The listening socket of the primary instance; poll it for readability.
    int listen_fd() const { return listener_.get(); }
    // Accepts one waiting launch and reads its message; nothing when none was
    // waiting or it did not send a complete message in time.
    std::optional<std::string> accept_message();

    // The socket name for an application identifier: includes the user id, because
    // the abstract namespace is shared by every user of the machine, and the display.
    static std::string socket_name(std::string_view identifier);

  private:
    SingleInstance(Role role, FileHandle listener) : role_(role), listener_(std::move(listener)) {}
    Role role_;
    FileHandle listener_;
};

} // namespace ruvo
