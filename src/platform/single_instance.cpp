#include "platform/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ruvo
{
namespace
{

constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr auto kReadTimeout = std::chrono::milliseconds(2000);

socklen_t abstract_address(std::string_view name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    auto length = std::min(name.size(), sizeof address.sun_path - 1);
    // A leading zero byte puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool wait_for(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads until the peer shuts its side, within the time limit and size bound.
std::optional<std::string> read_to_end(int fd)
{
    std::string data;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_for(fd, POLLIN, left)) return std::nullopt;
        auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return data;
        data.append(buffer, static_cast<std::size_t>(got));
        if (data.size() > kMaxMessage) return std::nullopt;
    }
}

// The user of the process at the other end of a connected socket, as the kernel saw it
// when the socket was connected or began to listen.
std::optional<uid_t> peer_user(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

} // namespace

std::string SingleInstance::socket_name(std::string_view identifier)
{
    // One instance per user and per graphical session: a launch on another display
    // should not bring forward a window the user cannot see.
    std::string name = std::string(identifier) + ".instance." + std::to_string(::getuid());
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') name += "." + std::string(display);
    return name;
}

SingleInstance SingleInstance::acquire(std::string_view name, std::string_view message, uid_t user)
{
    const auto unavailable = [user] { return SingleInstance(Role::Unavailable, FileHandle(), user); };
    sockaddr_un address{};
    auto length = abstract_address(name, address);
    // Launches that start together race for the name: exactly one bind wins. A loser
    // that connects before the winner listens is refused, so it tries again briefly.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileHandle listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!listener) return unavailable();
        if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
            if (::listen(listener.get(), 16) != 0) return unavailable();
            return SingleInstance(Role::Primary, std::move(listener), user);
        }
        if (errno != EADDRINUSE) return unavailable();

        FileHandle client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!client) return unavailable();
        if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
            // Another user holds the name: it gets nothing of this launch, which runs on its own.
            if (peer_user(client.get()) != user) return unavailable();
            if (write_all(client.get(), message) && ::shutdown(client.get(), SHUT_WR) == 0) {
                // The receipt tells us the running instance took the message; without
                // it (the other process is ending) try for the name again.
                if (auto answer = read_to_end(client.get()); answer && *answer == "ok") {
                    return SingleInstance(Role::Forwarded, FileHandle(), user);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return unavailable();
}

std::optional<std::string> SingleInstance::accept_message()
{
    if (!listener_) return std::nullopt;
    FileHandle peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) return std::nullopt;
    // Only a process of the same user may hand over a launch.
    if (peer_user(peer.get()) != user_) return std::nullopt;
    auto message = read_to_end(peer.get());
    if (!message) return std::nullopt;
    write_all(peer.get(), "ok");
    return message;
}

} // namespace ruvo
