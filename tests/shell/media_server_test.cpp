// The media player's loopback server answers only this run's pages, only for the files
// of the asset scope, and with byte ranges as the asset protocol does; it answers on its
// own thread, so no request here turns the test's main loop.

#include "shell/media_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <future>
#include <map>
#include <string>
#include <thread>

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

// A connection to the server's port, which gives up reading after the event limit.
int connect_to(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{.tv_sec = testing::kEventLimit.count(), .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request as raw text on a connection of its own, while this thread's main loop
// stands still.
HttpAnswer send_raw(std::uint16_t port, const std::string& request)
{
    std::string text;
    const int fd = connect_to(port);
    if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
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

} // namespace
} // namespace ruvo::testing
