#pragma once
// The media server's door on the loopback interface. Any local process can connect
// there, so the connections it accepts are few at once, each request must come whole
// within seconds, and a failed accept (the process out of descriptors) only pauses
// listening: no number of connections, held open or closed, leaves the player without
// a server.

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ruvo
{

class ConnectionGate
{
  public:
    // A player keeps one or two connections and opens another on a seek.
    static constexpr std::size_t kMostConnections = 32;
    // A player sends its request the moment it connects; a connection kept for the next
    // request is closed after this long without one.
    static constexpr std::chrono::seconds kRequestTime{5};
    // How long listening pauses after an accept failed.
    static constexpr std::chrono::milliseconds kAcceptPause{200};

    // Listens on 127.0.0.1 at a port the system picks and hands each accepted connection
    // to `server`, all on `context`, which must be the calling thread's default and is
    // turned by that thread alone. Nothing when no port can be had.
    static std::unique_ptr<ConnectionGate> open(SoupServer* server, GMainContext* context);
    // Stops listening; the connections handed over stay the server's.
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    struct Connection;

    ConnectionGate(SoupServer* server, GMainContext* context);
    bool listen();
    void watch();
    // Takes what waits in the queue; false when accepting failed and listening pauses.
    bool accept_waiting();
    void admit(GSocket* socket);
    void start_clock(Connection& connection);
    static void stop_clock(Connection& connection);
    Connection* connection_of(SoupServerMessage* message);
    static void on_request_started(SoupServer* server, SoupServerMessage* message, gpointer gate);
    static void on_request_read(SoupServer* server, SoupServerMessage* message, gpointer gate);
    static void on_closed(gpointer connection, GObject* stream);

    SoupServer* server_;
    GMainContext* context_;
    GSocket* listener_ = nullptr;
    GSource* watch_ = nullptr;
    GSource* pause_ = nullptr;
    std::uint16_t port_ = 0;
    gulong started_handler_ = 0;
    gulong read_handler_ = 0;
    // By the peer's address ("127.0.0.1:port"), which names one open connection.
    std::map<std::string, std::unique_ptr<Connection>> open_;
};

} // namespace ruvo
