#pragma once
// The loopback server of `ruvo-harness --serve`: the built page for a browser, with
// the bridge the desktop shell gives it carried over same-origin HTTP instead.
//
//   GET  /...                the page's files (dist folder), the page marked for the HTTP bridge
//   POST /ipc/<command>      JSON arguments; 200 with the JSON answer, 500 with the error text
//   GET  /events             Server-Sent Events: "event: <name>", "data: <JSON payload>"
//   GET  /asset?path=<path>  a local file the asset scope allows (403 otherwise), byte ranges
//   /test/...                hooks for the test driving the browser (need the token):
//     POST /test/dialog {"answer": v}            answer of the next file dialog
//     POST /test/intent {"route", "edit"?}       a pending intent and app://intent to "main"
//     POST /test/emit {"event", "payload", "target"?}
//     POST /test/end-job {"id", "outputs"}      ends a running stand-in job with those outputs
//     POST /test/allow-asset {"path"}
//     GET  /test/calls   the recorded dialogs, openers and window calls, and the open event streams
//
// It listens on 127.0.0.1 only and refuses every request whose Host, Origin or
// Sec-Fetch-Site shows another origin; a command call must carry its Origin. The
// window label of a call or an event stream is the `label` query of the page that
// made it (its Referer), "main" without one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/host.h"
#include "harness/http.h"
#include "harness/shell_stand_in.h"

namespace ruvo::harness
{

// The open event streams: every native event goes to each stream of its window
// (or to all of them), in the order the events happen.
class EventStreams
{
  public:
    struct Stream {
        std::string label;
        std::deque<std::string> pending; // whole SSE messages
        bool closed = false;
    };

    std::shared_ptr<Stream> open(std::string label);
    void close(const std::shared_ptr<Stream>& stream);
    void close_all();
    // Takes one of the Host's event lines ({"event", "target"?, "payload"}).
    void publish(const std::string& event_line);
    // Waits up to `timeout` for messages (none on time-out); nothing once the stream is closed.
    std::optional<std::vector<std::string>> wait(Stream& stream, std::chrono::milliseconds timeout);
    // {"main": 1, ...}: open streams by label.
    nlohmann::json counts() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<std::shared_ptr<Stream>> streams_;
    bool closing_ = false;
};

struct ServeOptions {
    std::uint16_t port = 0; // 0: any free port
    std::filesystem::path dist;
    std::string token; // what /test/ hooks must carry in X-Ruvo-Test-Token
};

class Server
{
  public:
    // Binds and starts accepting; throws std::runtime_error when it cannot listen.
    Server(Host& host, EventStreams& events, ShellStandIn& shell, ServeOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }
    std::string origin() const;
    // Closes the listener and every connection, and waits for their threads.
    void stop();

    // Answers one request (the connection's thread; event streams never come here).
    HttpResponse respond(const HttpRequest& request);

  private:
    struct Connection {
        std::mutex mutex;
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void serve(Connection& connection);
    void stream_events(int fd, const HttpRequest& request);
    HttpResponse command(const HttpRequest& request);
    HttpResponse asset(const HttpRequest& request);
    HttpResponse hook(const HttpRequest& request);
    HttpResponse page(const HttpRequest& request);
    void reap_finished();

    Host& host_;
    EventStreams& events_;
    ShellStandIn& shell_;
    ServeOptions options_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex connections_mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

// Whether the request comes from the page this server serves (or from no page at
// all, as a test's own requests do), given "127.0.0.1:<port>".
bool from_own_origin(const HttpRequest& request, std::string_view host_and_port);

// The `label` query of the Referer, "main" when there is none.
std::string caller_label(const HttpRequest& request);

} // namespace ruvo::harness
