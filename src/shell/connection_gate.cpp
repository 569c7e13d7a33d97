/*
 * Accepts TCP connections on a loopback port of its own and hands them to a SoupServer, limiting
 * how many are open and how long a request may take to arrive. The watch on the listening socket
 * leads to accept_waiting, which admits connections; each gets an entry in open_, keyed by the
 * peer's address, and a clock. The server's signals restart or stop that clock, and the end of the
 * stream removes the entry. Sources and signal handlers hold raw pointers to the gate and its
 * entries, so they must be undone before these are freed.
 */
#include "shell/connection_gate.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>

namespace ruvo
{

// Owned by open_ through a unique_ptr, which keeps its address fixed: the clock and the weak
// reference on the stream both carry that address.
struct ConnectionGate::Connection {
    ConnectionGate* gate = nullptr;
    // The entry's key in open_, kept so that on_closed can erase it.
    std::string peer;
    // Held, so the clock can end the connection: shut down, not closed, so the server
    // reads its end and closes it as its own.
    GSocket* socket = nullptr;
    // The server's: when it goes, the connection is over and this entry with it.
    GObject* stream = nullptr;
    // Null when no request is being waited for, and after it has fired.
    GSource* clock = nullptr;
};

namespace
{

// A queue emptied a few connections at a time leaves the thread free to answer between.
constexpr int kAcceptsAtOnce = 16;

std::string peer_name(GSocketAddress* address)
{
    if (address == nullptr) return {};
    gchar* text = g_socket_connectable_to_string(G_SOCKET_CONNECTABLE(address));
    std::string name = text != nullptr ? text : "";
    g_free(text);
    return name;
}

// Destroying takes the source off its context and the unref gives up our reference; both are
// needed. Clearing the pointer makes a second call harmless.
void drop_source(GSource*& source)
{
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

} // namespace

std::unique_ptr<ConnectionGate> ConnectionGate::open(SoupServer* server, GMainContext* context)
{
    std::unique_ptr<ConnectionGate> gate(new ConnectionGate(server, context));
    // On failure the destructor cleans up whatever listen() had already made.
    if (!gate->listen()) return nullptr;
    return gate;
}

ConnectionGate::ConnectionGate(SoupServer* server, GMainContext* context) : server_(server), context_(context)
{
    started_handler_ = g_signal_connect(server_, "request-started", G_CALLBACK(on_request_started), this);
    read_handler_ = g_signal_connect(server_, "request-read", G_CALLBACK(on_request_read), this);
}

ConnectionGate::~ConnectionGate()
{
    // The server must still exist here. Its handlers go first, so no signal reaches a gate that is
    // being taken apart.
    g_signal_handler_disconnect(server_, started_handler_);
    g_signal_handler_disconnect(server_, read_handler_);
    for (auto& [peer, connection] : open_) {
        drop_source(connection->clock);
        // A stream may outlive the gate, and its end would then call on_closed with a freed entry.
        // on_closed itself is not used here, as it erases from the map being walked.
        g_object_weak_unref(connection->stream, on_closed, connection.get());
        g_object_unref(connection->socket);
    }
    drop_source(watch_);
    drop_source(pause_);
    if (listener_ != nullptr) {
        g_socket_close(listener_, nullptr);
        g_object_unref(listener_);
    }
}

bool ConnectionGate::listen()
{
    GError* error = nullptr;
    listener_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    if (listener_ == nullptr) {
        g_error_free(error);
        return false;
    }
    // Non-blocking, so accept_waiting learns from an error that the queue is empty instead of
    // stalling the thread.
    g_socket_set_blocking(listener_, FALSE);
    g_socket_set_listen_backlog(listener_, SOMAXCONN);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, which is read back below once the socket is bound.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    const bool listening = g_socket_bind(listener_, address, FALSE, &error) && g_socket_listen(listener_, &error);
    g_object_unref(address);
    if (!listening) {
        g_error_free(error);
        return false;
    }
    if (GSocketAddress* local = g_socket_get_local_address(listener_, nullptr)) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
    if (port_ == 0) return false;
    watch();
    return true;
}

// Overwrites watch_, so it must be null on entry: listen() calls this once, and the pause's
// callback only after the watch was dropped.
void ConnectionGate::watch()
{
    watch_ = g_socket_create_source(listener_, G_IO_IN, nullptr);
    auto on_waiting = +[](GSocket*, GIOCondition, gpointer data) -> gboolean {
        auto* gate = static_cast<ConnectionGate*>(data);
        if (gate->accept_waiting()) return G_SOURCE_CONTINUE;
        // The process is out of descriptors or the like: the connection stays queued, and
        // listening resumes once some have been given back.
        g_source_unref(std::exchange(gate->watch_, nullptr));
        // A queued connection keeps the socket readable, so a watch left in place would fire again
        // at once and spin until descriptors are free.
        gate->pause_ = g_timeout_source_new(static_cast<guint>(kAcceptPause.count()));
        g_source_set_callback(
            gate->pause_,
            [](gpointer data) -> gboolean {
                auto* gate = static_cast<ConnectionGate*>(data);
                // Returning G_SOURCE_REMOVE destroys the source; only our reference is given up
                // here, and the pointer cleared so the destructor does not drop it again.
                g_source_unref(std::exchange(gate->pause_, nullptr));
                gate->watch();
                return G_SOURCE_REMOVE;
            },
            gate, nullptr);
        g_source_attach(gate->pause_, gate->context_);
        return G_SOURCE_REMOVE;
    };
    g_source_set_callback(watch_, G_SOURCE_FUNC(on_waiting), this, nullptr);
    g_source_attach(watch_, context_);
}

// False only when accepting failed for a reason other than an empty queue, which makes the watch
// pause.
bool ConnectionGate::accept_waiting()
{
    // With 40 connections waiting, three rounds take 16, 16 and 8; the watch fires again while
    // some are left.
    for (int taken = 0; taken < kAcceptsAtOnce; ++taken) {
        GError* error = nullptr;
        GSocket* socket = g_socket_accept(listener_, nullptr, &error);
        if (socket == nullptr) {
            const bool emptied = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            return emptied;
        }
        // Past the limit a connection is closed at once: its descriptor given back, and
        // the player's next connection served as soon as others end.
        if (open_.size() < kMostConnections)
            admit(socket);
        else
            g_socket_close(socket, nullptr);
        // admit took its own reference where it kept the socket, so this one goes in either case.
        g_object_unref(socket);
    }
    return true;
}

void ConnectionGate::admit(GSocket* socket)
{
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    std::string peer = peer_name(remote);
    // Without both addresses the connection is not handed on, and the socket closes when the
    // caller drops the last reference.
    if (local != nullptr && !peer.empty()) {
        // An entry of the same peer outlived its connection: the address is another's now.
        if (auto stale = open_.find(peer); stale != open_.end()) {
            // The weak reference goes first: on_closed frees the entry, and the old stream's later
            // end would otherwise reach it.
            g_object_weak_unref(stale->second->stream, on_closed, stale->second.get());
            on_closed(stale->second.get(), nullptr);
        }
        GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
        auto connection = std::make_unique<Connection>();
        connection->gate = this;
        connection->peer = peer;
        connection->socket = G_SOCKET(g_object_ref(socket));
        connection->stream = G_OBJECT(stream);
        g_object_weak_ref(connection->stream, on_closed, connection.get());
        // The clock starts before any request, so a peer that connects and sends nothing is cut
        // off too. The entry is stored before the server gets the stream, so its signals can find
        // it.
        start_clock(*open_.emplace(peer, std::move(connection)).first->second);
        // The server takes its own reference; refused, the stream goes here and its
        // entry with it.
        soup_server_accept_iostream(server_, G_IO_STREAM(stream), local, remote, nullptr);
        g_object_unref(stream);
    }
    if (local != nullptr) g_object_unref(local);
    if (remote != nullptr) g_object_unref(remote);
}

// Replaces a running clock, so a connection has at most one and the full time counts anew.
void ConnectionGate::start_clock(Connection& connection)
{
    drop_source(connection.clock);
    connection.clock = g_timeout_source_new_seconds(static_cast<guint>(kRequestTime.count()));
    g_source_set_callback(
        connection.clock,
        [](gpointer data) -> gboolean {
            auto* connection = static_cast<Connection*>(data);
            g_source_unref(std::exchange(connection->clock, nullptr));
            // The entry stays until the server lets go of the stream and on_closed runs.
            g_socket_shutdown(connection->socket, TRUE, TRUE, nullptr);
            return G_SOURCE_REMOVE;
        },
        &connection, nullptr);
    g_source_attach(connection.clock, context_);
}

// Null when the message's peer has no entry in open_.
ConnectionGate::Connection* ConnectionGate::connection_of(SoupServerMessage* message)
{
    const auto found = open_.find(peer_name(soup_server_message_get_remote_address(message)));
    return found != open_.end() ? found->second.get() : nullptr;
}

void ConnectionGate::on_request_started(SoupServer*, SoupServerMessage* message, gpointer data)
{
    auto* gate = static_cast<ConnectionGate*>(data);
    if (Connection* connection = gate->connection_of(message)) gate->start_clock(*connection);
}

void ConnectionGate::on_request_read(SoupServer*, SoupServerMessage* message, gpointer data)
{
    // The request has arrived whole; from here until the next request starts no clock runs, so a
    // long answer is not cut off.
    if (Connection* connection = static_cast<ConnectionGate*>(data)->connection_of(message))
        drop_source(connection->clock);
}

// Runs when the stream is disposed of, or directly from admit for a stale entry; the object
// argument is unused and may be null. The erase comes last because it frees the connection, and it
// makes room under kMostConnections.
void ConnectionGate::on_closed(gpointer data, GObject*)
{
    auto* connection = static_cast<Connection*>(data);
    drop_source(connection->clock);
    g_object_unref(connection->socket);
    connection->gate->open_.erase(connection->peer);
}

} // namespace ruvo
