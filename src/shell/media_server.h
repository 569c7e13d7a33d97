#pragma once
// The page's media player (GStreamer under WebKitGTK) opens no address of a custom
// scheme, so the files of the asset scope also reach it over HTTP on the loopback
// interface. Only this run's pages learn the secret every address carries.

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <string>

#include "config/asset_scope.h"

namespace ruvo
{

class MediaServer
{
  public:
    // Listens on 127.0.0.1 at a port the system picks, on the thread's main context;
    // nothing when no port can be had.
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
    static void on_request(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                           gpointer data);
    void answer(SoupServerMessage* message, const char* path) const;

    const AssetScope& scope_;
    const std::string secret_;
    SoupServer* server_ = nullptr;
    std::uint16_t port_ = 0;
};

} // namespace ruvo
