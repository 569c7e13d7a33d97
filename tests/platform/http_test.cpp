/*
 * Runs the HTTP client against a local HTTPS server, covering streamed downloads, refused
 * connections, error statuses, time-outs and stops. The fixture sets up the common routes, and a
 * test adds its own before it sends a request. The server's certificate is its own, so requests
 * meant to get through pass trust(), which names the server's CA file. Failures arrive as
 * exceptions: HttpError carries the status, and a stop is an EngineError of kind Cancelled.
 */
#include "platform/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/error.h"
#include "support/https_server.h"

namespace ruvo::http
{
namespace
{

using ::testing::HasSubstr;
using testing::HttpsServer;
using testing::Route;

class HttpTest : public ::testing::Test
{
  protected:
    HttpTest()
    {
        Route file;
        file.body = std::string(100000, 'b');
        // 100000 bytes in chunks of 10000 make ten writes with a pause between them, so the body
        // does not arrive all at once.
        file.chunk = 10000;
        file.pause_ms = 1;
        server_.route("GET /file", file);
        server_.route("GET /empty", Route::answering(200));
        Route slow = Route::answering(200);
        // Five seconds is far beyond the 300 ms time-out and the 200 ms stop of the tests that use
        // this route.
        slow.pause_ms = 5000;
        server_.route("POST /slow", slow);
    }
    TlsTrust trust() const { return {server_.ca_file()}; }

    HttpsServer server_;
};

TEST_F(HttpTest, StreamsTheBodyInPieces)
{
    std::string body;
    int pieces = 0;
    const GetResponse response = get_streaming(
        server_.url("/file"),
        [&](std::string_view chunk) {
            body += chunk;
            ++pieces;
        },
        {}, trust());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_length, 100000u);
    EXPECT_EQ(body, std::string(100000, 'b'));
    // Only more than one is asked, because the network decides where the pieces are cut, not the
    // server's chunks.
    EXPECT_GT(pieces, 1);
}

TEST_F(HttpTest, AnnouncesTheStartOfAnEmptyBodyToo)
{
    std::vector<std::optional<std::uint64_t>> starts;
    int pieces = 0;
    get_streaming(
        server_.url("/empty"), [&](std::string_view) { ++pieces; }, {}, trust(),
        [&](std::optional<std::uint64_t> total) { starts.push_back(total); });
    EXPECT_EQ(pieces, 0);
    // The start is announced exactly once, with a known length of 0 rather than no length,
    // although the body callback never runs.
    EXPECT_EQ(starts, (std::vector<std::optional<std::uint64_t>>{0u}));
}

TEST_F(HttpTest, RefusesAnUntrustedCertificateAndPlainHttp)
{
    const auto ignore = [](std::string_view) {};
    // No trust is passed, so the server's certificate is unknown and the handshake fails before a
    // request is sent.
    EXPECT_THROW(get_streaming(server_.url("/file"), ignore), HttpError);
    // Trust is passed here, which leaves the plain http scheme as the reason for the refusal.
    EXPECT_THROW(get_streaming("http://127.0.0.1:9/file", ignore, {}, trust()), HttpError);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpTest, AnErrorStatusThrowsWithTheStatusAndHandsOverNoBody)
{
    Route missing = Route::answering(404);
    missing.body = "not here";
    server_.route("GET /missing", missing);
    server_.route("POST /broken", Route::answering(503));
    bool body_seen = false;
    const auto note_body = [&](std::string_view) { body_seen = true; };
    // GET and POST go through the same checks. The 404 route has a body, so an untouched body_seen
    // shows that error text is never taken for content.
    const std::pair<long, std::function<void()>> cases[] = {
        {404, [&] { get_streaming(server_.url("/missing"), note_body, {}, trust()); }},
        {503, [&] { post_json(server_.url("/broken"), "{}", std::chrono::seconds(10), {}, trust()); }},
    };
    for (const auto& [status, request] : cases) {
        try {
            request();
            // ADD_FAILURE goes on with the loop, so the second case still runs when the first one
            // fails.
            ADD_FAILURE() << "no error for status " << status;
        } catch (const HttpError& error) {
            EXPECT_EQ(error.status(), status);
            EXPECT_THAT(error.what(), HasSubstr("HTTP status " + std::to_string(status)));
        }
    }
    EXPECT_FALSE(body_seen);
}

TEST_F(HttpTest, PostGivesUpAtItsTimeOut)
{
    try {
        post_json(server_.url("/slow"), "{}", std::chrono::milliseconds(300), {}, trust());
        FAIL() << "no time-out";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), HasSubstr("timed out"));
    }
}

TEST_F(HttpTest, AStopEndsAWaitingPost)
{
    std::stop_source stop;
    // The stop comes after 200 ms, the answer after 5 s and the time-out after 10 s, so a
    // Cancelled error can only come from the stop.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    try {
        post_json(server_.url("/slow"), "{}", std::chrono::seconds(10), stop.get_token(), trust());
        // Not FAIL, which would return before the join below: destroying a thread that is still
        // joinable ends the whole process.
        ADD_FAILURE() << "not stopped";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    stopper.join();
}

} // namespace
} // namespace ruvo::http
