#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;

std::string unique_name(std::string_view what)
{
    return "ruvo-test-" + std::string(what) + "-" + std::to_string(::getpid());
}

// A process that took the instance name first and acknowledges whatever it is sent,
// as a stranger listening for another user's launches would.
class NameSquatter
{
  public:
    explicit NameSquatter(const std::string& name) : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(socket_.get(), 4), 0);
        received_ = std::async(std::launch::async, [this] { return take_one(); });
    }

    // What the first launch that connected handed over; nothing when none connected.
    std::optional<std::string> received() { return received_.get(); }

  private:
    std::optional<std::string> take_one()
    {
        pollfd waiting{socket_.get(), POLLIN, 0};
        if (::poll(&waiting, 1, 60'000) != 1) return std::nullopt;
        const FileHandle peer(::accept(socket_.get(), nullptr, nullptr));
        std::string bytes;
        char buffer[256];
        for (ssize_t got; (got = ::recv(peer.get(), buffer, sizeof buffer, 0)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        ::send(peer.get(), "ok", 2, MSG_NOSIGNAL);
        return bytes;
    }

    FileHandle socket_;
    std::future<std::optional<std::string>> received_;
};

TEST(SingleInstance, ASecondLaunchHandsItsMessageToTheFirst)
{
    const std::string name = unique_name("instance");
    SingleInstance first = SingleInstance::acquire(name, "");
    ASSERT_EQ(first.role(), SingleInstance::Role::Primary);

    auto second = std::async(std::launch::async, [&] { return SingleInstance::acquire(name, "open a.pdf").role(); });
    pollfd waiting{first.listen_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 60'000), 1);
    EXPECT_EQ(first.accept_message(), "open a.pdf");
    EXPECT_EQ(second.get(), SingleInstance::Role::Forwarded);
}

TEST(SingleInstance, ANameHeldByAnotherUserGetsNothingAndTheLaunchRunsOnItsOwn)
{
    const std::string name = unique_name("squatted");
    NameSquatter squatter(name);
    // This process stands for a user other than the squatter's.
    const SingleInstance launch = SingleInstance::acquire(name, "/home/me/private.pdf", ::getuid() + 1);
    EXPECT_EQ(launch.role(), SingleInstance::Role::Unavailable);
    const std::optional<std::string> received = squatter.received();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, "");
}

} // namespace
} // namespace ruvo
