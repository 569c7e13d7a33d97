#pragma once
// The page's media player (GStreamer under WebKitGTK) opens no address of a custom
// scheme, so the files of the asset scope also reach it over HTTP on the loopback
// interface. Only this run's pages learn the secret every address carries.
//
// The server answers on a thread of its own: the player asks again for the rest of a
// recording each time it has played what it held, and an answer that waited for the
// window's main loop, busy with the pages' commands and drawing, stopped the picture.

#include <libsoup/soup.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "config/asset_scope.h"
#include "shell/connection_gate.h"

namespace ruvo
{

class MediaServer
{
  public:
    // Listens on 127.0.0.1 at a port the system picks and answers on a thread of its
    // own; nothing when no port can be had.
    static std::unique_ptr<MediaServer> start(const AssetScope& scope);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // "http://127.0.0.1:{port}/{secret}/": followed by a file's percent-encoded path,
    // the address of that file.
    std::string base_url() const;
    std::uint16_t port() const { return port_; }

  private:
    MediaServer(const AssetScope& scope, std::string secret);
    // The server thread: listens, reports the port (0 when it could not), then answers
    // until the server goes.
    void serve(std::promise<std::uint16_t> listening);
    bool listen();
    static void on_request(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                           gpointer data);
    void answer(SoupServerMessage* message, const char* path) const;

    const AssetScope& scope_;
    const std::string secret_;
    // Owned by the server thread, which alone touches the server.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    std::unique_ptr<ConnectionGate> gate_;
    // Set by the server thread before it reports that it listens.
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace ruvo
