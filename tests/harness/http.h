#pragma once
// The little of HTTP/1.1 the loopback server needs: one request per connection,
// a head of at most 64 KiB, a body only by Content-Length, answers that close.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::harness
{

struct HttpRequest {
    std::string method;
    std::string path;  // as sent, before percent-decoding
    std::string query; // after "?", without it
    // Names in lower case, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

// Parses the request line and the header fields (everything before the blank line).
// Nothing for a malformed head.
std::optional<HttpRequest> parse_request_head(std::string_view head);

// The decoded value of the first `key=` in a query or nothing.
std::optional<std::string> query_value(std::string_view query, std::string_view key);

struct HttpResponse {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool head_only = false; // a HEAD request: the length of the body, but not the body
    // What waits until the response has been sent (the events of the jobs it names).
    std::shared_ptr<const void> until_sent = nullptr;

    static HttpResponse text(int status, std::string body);
    static HttpResponse json(std::string body);
};

std::string_view status_reason(int status);
// The whole response as sent: status line, fields, blank line and the body.
std::string serialize(const HttpResponse& response);

} // namespace ruvo::harness
