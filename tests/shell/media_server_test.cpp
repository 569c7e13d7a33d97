// The media player's loopback server answers only this run's pages, only for the files
// of the asset scope, and with byte ranges as the asset protocol does; it answers on its
// own thread, so no request here turns the test's main loop.

#include "shell/media_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell_support.h"
#include "support/scratch_dir.h"
#include "text/percent.h"

namespace ruvo::testing
{
namespace
{

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// A socket that gives up reading after the event limit.
int new_socket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const timeval limit{.tv_sec = testing::kEventLimit.count(), .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

bool connect_socket(int fd, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A connection to the server's port, which gives up reading after the event limit.
int connect_to(std::uint16_t port)
{
    const int fd = new_socket();
    if (fd >= 0 && !connect_socket(fd, port)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The answer on a connection that sent its request, read to its end.
HttpAnswer read_answer(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    HttpAnswer parsed;
    const auto end_of_head = text.find("\r\n\r\n");
    if (end_of_head == std::string::npos) return parsed;
    parsed.body = text.substr(end_of_head + 4);
    std::size_t line_start = text.find("\r\n");
    parsed.status = std::stoi(text.substr(text.find(' ') + 1, 3));
    while (line_start < end_of_head) {
        const auto line_end = text.find("\r\n", line_start + 2);
        const std::string line = text.substr(line_start + 2, line_end - line_start - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            parsed.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        line_start = line_end;
    }
    return parsed;
}

// One request as raw text on a connection of its own, while this thread's main loop
// stands still.
HttpAnswer send_raw(std::uint16_t port, const std::string& request)
{
    const int fd = connect_to(port);
    HttpAnswer answer;
    if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        answer = read_answer(fd);
    if (fd >= 0) ::close(fd);
    return answer;
}

struct Served {
    Served()
    {
        for (int i = 0; i < 5000; ++i)
            bytes.push_back(static_cast<char>(i * 7));
        // "%41" would name another file were the address decoded twice.
        allowed = folder.write("videos/Recording 1 ü %41.mp4", bytes);
        other = folder.write("videos/secret.txt", "not for the page");
        scope.allow_file(allowed);
        media = MediaServer::start(scope);
    }

    std::string path_of(const std::filesystem::path& file) const
    {
        std::string base = media->base_url();
        base.erase(0, base.find('/', std::string("http://").size()));
        return base + percent_encode(file.string());
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(media->port()); }
    HttpAnswer request(const std::string& method, const std::string& path, const std::string& host,
                       const std::string& more_headers = "") const
    {
        return send_raw(media->port(), method + " " + path + " HTTP/1.1\r\nHost: " + host +
                                           "\r\nConnection: close\r\n" + more_headers + "\r\n");
    }
    // The player's request for the allowed file.
    HttpAnswer get(const std::string& more_headers = "") const
    {
        return request("GET", path_of(allowed), host(), more_headers);
    }
    std::string get_text() const
    {
        return "GET " + path_of(allowed) + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n";
    }

    ScratchDir folder;
    std::string bytes;
    std::filesystem::path allowed, other;
    AssetScope scope;
    std::unique_ptr<MediaServer> media;
};

TEST(MediaServer, ListensOnLoopbackWithAnUnguessableSecret)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    const std::string base = served.media->base_url();
    const std::string prefix = "http://127.0.0.1:" + std::to_string(served.media->port()) + "/";
    ASSERT_TRUE(base.starts_with(prefix)) << base;
    const std::string secret = base.substr(prefix.size(), base.size() - prefix.size() - 1);
    EXPECT_GE(secret.size() * 4, 128u) << secret;
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    // A second server of another run has another secret.
    AssetScope scope;
    EXPECT_NE(MediaServer::start(scope)->base_url().substr(prefix.size()), base.substr(prefix.size()));
}

TEST(MediaServer, ServesAllowedFilesWithRanges)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    auto whole = served.request("GET", served.path_of(served.allowed), served.host());
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == served.bytes);
    EXPECT_EQ(whole.headers["content-type"], "video/mp4");
    EXPECT_EQ(whole.headers["accept-ranges"], "bytes");

    auto range = served.request("GET", served.path_of(served.allowed), served.host(), "Range: bytes=100-199\r\n");
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.headers["content-range"], "bytes 100-199/5000");
    EXPECT_EQ(range.body, served.bytes.substr(100, 100));

    auto tail = served.request("GET", served.path_of(served.allowed), served.host(), "Range: bytes=-4\r\n");
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.headers["content-range"], "bytes 4996-4999/5000");
    EXPECT_EQ(tail.body, served.bytes.substr(4996));

    // Past the asset protocol's longest range body: a player asking for the rest of a
    // long recording gets all of it.
    std::string long_bytes((9u << 20) + 123, 'x');
    for (std::size_t i = 0; i < long_bytes.size(); i += 4093)
        long_bytes[i] = static_cast<char>(i / 4093);
    const auto long_file = served.folder.write("videos/long.webm", long_bytes);
    served.scope.allow_file(long_file);
    auto rest = served.request("GET", served.path_of(long_file), served.host(), "Range: bytes=1000-\r\n");
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.headers["content-range"],
              "bytes 1000-" + std::to_string(long_bytes.size() - 1) + "/" + std::to_string(long_bytes.size()));
    EXPECT_EQ(rest.headers["content-type"], "video/webm");
    EXPECT_TRUE(rest.body == long_bytes.substr(1000));

    auto several = served.request("GET", served.path_of(served.allowed), served.host(), "Range: bytes=0-1,10-11\r\n");
    EXPECT_EQ(several.status, 206);
    EXPECT_TRUE(several.headers["content-type"].starts_with("multipart/byteranges; boundary="))
        << several.headers["content-type"];
    EXPECT_NE(several.body.find("Content-Range: bytes 10-11/5000\r\n\r\n" + served.bytes.substr(10, 2)),
              std::string::npos);

    auto beyond = served.request("GET", served.path_of(served.allowed), served.host(), "Range: bytes=9000-\r\n");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers["content-range"], "bytes */5000");
    EXPECT_EQ(beyond.body, "");

    auto head = served.request("HEAD", served.path_of(served.allowed), served.host());
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "5000");
    EXPECT_EQ(head.body, "");
}

TEST(MediaServer, RefusesEveryOtherRequestWithoutABodyByte)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    const std::string good = served.path_of(served.allowed);
    std::string wrong_secret = good;
    wrong_secret[1] = wrong_secret[1] == '0' ? '1' : '0';
    const std::string port = std::to_string(served.media->port());
    struct Case {
        const char* what;
        std::string method, path, host;
        int status;
    };
    const Case cases[] = {
        {"a wrong secret", "GET", wrong_secret, served.host(), 403},
        {"no secret", "GET", "/" + percent_encode(served.allowed.string()), served.host(), 403},
        {"the secret alone", "GET", good.substr(0, good.find('/', 1) + 1), served.host(), 404},
        {"another host name for the address", "GET", good, "localhost:" + port, 403},
        {"a site's name pointed here", "GET", good, "media.example:" + port, 403},
        {"another port", "GET", good, "127.0.0.1:1", 403},
        {"a POST", "POST", good, served.host(), 403},
        {"a PUT", "PUT", good, served.host(), 403},
        {"a file outside the scope", "GET", served.path_of(served.other), served.host(), 403},
        {"a missing file", "GET", served.path_of(served.folder / "videos/none.mp4"), served.host(), 403},
    };
    for (const auto& c : cases) {
        const auto answer = served.request(c.method, c.path, c.host, "Range: bytes=0-99\r\n");
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.body, "") << c.what;
    }
}

// A player that stops reading halfway through a long answer leaves its connection open;
// the server still goes at once when the window does, its thread ended.
TEST(MediaServer, GoesWhileAnAnswerIsUnderWay)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    const auto long_file = served.folder.write("videos/long.mp4", std::string(64u << 20, 'x'));
    served.scope.allow_file(long_file);
    const int fd = connect_to(served.media->port());
    ASSERT_GE(fd, 0);
    const std::string request =
        "GET " + served.path_of(long_file) + " HTTP/1.1\r\nHost: " + served.host() + "\r\nRange: bytes=0-\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buffer[4096];
    ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);

    std::promise<void> gone;
    auto went = gone.get_future();
    std::thread([media = std::move(served.media), gone = std::move(gone)]() mutable {
        media.reset();
        gone.set_value();
    }).detach();
    EXPECT_EQ(went.wait_for(testing::kEventLimit), std::future_status::ready);
    // The connection closes once what the socket held is read.
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(got, 0);
    ::close(fd);
}

TEST(MediaServer, RangesPastWhat64BitsHoldAreReadAsReachingPastTheEnd)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    struct Case {
        const char* range;
        int status;
        std::string content_range, body;
    };
    const std::string& all = served.bytes;
    const Case cases[] = {
        {"bytes=18446744073709551616-", 416, "bytes */5000", ""},
        {"bytes=99999999999999999999999999-", 416, "bytes */5000", ""},
        {"bytes=18446744073709551615-", 416, "bytes */5000", ""},
        {"bytes=18446744073709551616-18446744073709551617", 416, "bytes */5000", ""},
        {"bytes=0-18446744073709551616", 206, "bytes 0-4999/5000", all},
        {"bytes=4990-99999999999999999999", 206, "bytes 4990-4999/5000", all.substr(4990)},
        {"bytes=-18446744073709551616", 206, "bytes 0-4999/5000", all},
        // Not understood, whatever the server's own reading of it: the whole file.
        {"bytes=9-2", 200, "", all},
        {"bytes=-1-2", 200, "", all},
    };
    for (const auto& c : cases) {
        auto answer = served.get(std::string("Range: ") + c.range + "\r\n");
        EXPECT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(answer.headers["content-range"], c.content_range) << c.range;
        EXPECT_TRUE(answer.body == c.body) << c.range << ": " << answer.body.size() << " bytes";
    }
}

// The folder of a recording is the user's: another program can put a link where the
// recording was while the player reads it. The link is never followed, whichever
// moment it comes.
TEST(MediaServer, ALinkSwappedInForTheFileIsNeverFollowed)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    const auto aside = served.folder / "videos/aside.mp4";
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        std::error_code ignored;
        while (!stop) {
            std::filesystem::rename(served.allowed, aside, ignored);
            std::filesystem::create_symlink(served.other, served.allowed, ignored);
            std::filesystem::rename(aside, served.allowed, ignored);
        }
    });
    int served_whole = 0, refused = 0, wrong = 0;
    for (int i = 0; i < 1000 && wrong == 0; ++i) {
        const bool ranged = i % 2 == 1;
        const auto answer = served.get(ranged ? "Range: bytes=10-\r\n" : "");
        if (answer.status == 403 || answer.status == 404) {
            ++refused;
        } else if (answer.status == (ranged ? 206 : 200) &&
                   answer.body == (ranged ? served.bytes.substr(10) : served.bytes)) {
            ++served_whole;
        } else {
            ++wrong;
            ADD_FAILURE() << "answer " << i << ": " << answer.status << ", " << answer.body.substr(0, 40);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong, 0) << served_whole << " served, " << refused << " refused";
}

// The soft limit on descriptors lowered for one test, and put back.
class DescriptorLimit
{
  public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = std::min(soft, old_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~DescriptorLimit() { restore(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    void restore() { ::setrlimit(RLIMIT_NOFILE, &old_); }

  private:
    rlimit old_{};
};

// The highest descriptor the process holds.
int highest_descriptor()
{
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    return highest;
}

// Waits until the server has ended every one of these connections; how many it ended.
int wait_until_ended(const std::vector<int>& fds)
{
    std::vector<pollfd> waiting;
    for (const int fd : fds)
        waiting.push_back({.fd = fd, .events = POLLIN, .revents = 0});
    int ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + testing::kEventLimit;
    while (ended < static_cast<int>(fds.size()) && std::chrono::steady_clock::now() < deadline) {
        if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
        for (auto& entry : waiting) {
            if (entry.fd < 0 || entry.revents == 0) continue;
            char byte = 0;
            const auto got = ::recv(entry.fd, &byte, 1, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == EAGAIN)) continue;
            entry.fd = -1;
            ++ended;
        }
    }
    return ended;
}

// Any local process can open connections to the port and never finish a request. The
// server holds few of them at once and ends those that send no whole request in
// time, so the descriptors of the window run out neither for the server nor for the
// rest of the window, and the player is answered once they are gone.
TEST(MediaServer, ConnectionsThatNeverFinishARequestLeaveTheServerAnswering)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    constexpr int kFlood = 200;
    const int highest = highest_descriptor();
    // Room for the flood's own sockets and no more than a quarter of them again, as a
    // window near its limit has.
    DescriptorLimit limit(static_cast<rlim_t>(highest + 1 + kFlood + kFlood / 4));
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i) {
        const int fd = new_socket();
        if (fd < 0) break;
        flood.push_back(fd);
    }
    const std::string unfinished = "GET /x HTTP/1.1\r\n";
    for (const int fd : flood) {
        ASSERT_TRUE(connect_socket(fd, served.media->port())) << std::strerror(errno);
        ::send(fd, unfinished.data(), unfinished.size(), MSG_NOSIGNAL);
    }
    EXPECT_EQ(wait_until_ended(flood), static_cast<int>(flood.size()));
    for (const int fd : flood)
        ::close(fd);
    limit.restore();

    const auto answer = served.get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == served.bytes);
}

// The window out of descriptors for a moment: the connection that came meanwhile waits
// and is answered once some are given back.
TEST(MediaServer, AnswersOnceDescriptorsAreBackAfterRunningOut)
{
    Served served;
    ASSERT_NE(served.media, nullptr);
    const int client = new_socket();
    ASSERT_GE(client, 0);
    const int highest = highest_descriptor();
    DescriptorLimit limit(static_cast<rlim_t>(highest + 64));
    std::vector<int> taken;
    for (int fd = 0; (fd = ::dup(client)) >= 0;)
        taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_TRUE(connect_socket(client, served.media->port())) << std::strerror(errno);
    const std::string request = served.get_text();
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The server tries to take the connection while none are free.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const int fd : taken)
        ::close(fd);
    limit.restore();

    const auto answer = read_answer(client);
    ::close(client);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == served.bytes);
}

} // namespace
} // namespace ruvo::testing
