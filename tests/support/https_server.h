#pragma once
// A small HTTPS server on 127.0.0.1 for tests, with a certificate made for the
// occasion that only the test trusts (pass ca_file() to the client).

#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo::testing
{

struct Route {
    int status = 200;
    std::string body;
    // The body goes out in pieces of this size with a pause after each (a POST
    // is answered after one pause).
    std::size_t chunk = 65536;
    int pause_ms = 0;
    // After this many bytes of the body the server goes quiet without closing the
    // connection (negative: never).
    long stall_after = -1;
    // When set, the answer is a redirect to this location.
    std::string redirect;

    static Route answering(int status)
    {
        Route route;
        route.status = status;
        return route;
    }
};

class HttpsServer
{
  public:
    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // "https://127.0.0.1:{port}{path}"
    std::string url(const std::string& path) const;
    const std::filesystem::path& ca_file() const { return ca_file_; }

    // Answers "{method} {path}" (for example "GET /model.bin") with the route;
    // anything without a route gets 404.
    void route(const std::string& method_and_path, const Route& route);
    // The requests received so far, each as "{method} {path}".
    std::vector<std::string> requests() const;
    // The bodies of the POST requests received so far, with their content types.
    struct Post {
        std::string path;
        std::string content_type;
        std::string body;
    };
    std::vector<Post> posts() const;
    // Ends the server: later connections are refused.
    void stop();

  private:
    void write_routes() const;

    ScratchDir dir_;
    std::filesystem::path ca_file_;
    std::stop_source stop_;
    std::thread runner_;
    int port_ = 0;
    std::vector<std::pair<std::string, Route>> routes_;
};

} // namespace ruvo::testing
