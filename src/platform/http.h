#pragma once
// HTTPS requests over libcurl: a streaming GET that a stop request ends at once,
// even on a connection that has gone quiet, and a small JSON POST. Plain HTTP and
// redirects to anything but HTTPS are refused.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace ruvo::http
{

// What went wrong with a request, in the terms a user can act on.
enum class Failure {
    // The server could not be reached: no name resolution, no route, nothing listening.
    NoConnection,
    // The server answered with a status from 400 to 599.
    Refused,
    // The server's certificate was not accepted, or the TLS handshake failed.
    Insecure,
    // The connection broke after it was made.
    ConnectionLost,
    // Nothing arrived for longer than the request's idle limit.
    Stalled,
    Other,
};

// A failed request: no connection, a TLS failure, a time-out, an error status or
// a broken body. what() is the description the callers put into their messages.
class HttpError : public std::runtime_error
{
  public:
    explicit HttpError(const std::string& description, long status = 0, Failure failure = Failure::Other)
        : std::runtime_error(description), status_(status), failure_(status != 0 ? Failure::Refused : failure)
    {
    }
    // The response status when the server answered with an error status, else 0.
    long status() const noexcept { return status_; }
    Failure failure() const noexcept { return failure_; }

  private:
    long status_;
    Failure failure_;
};

// Which certificates a connection trusts. Empty: the system's store. Only tests
// name a file of their own.
struct TlsTrust {
    std::filesystem::path ca_file;
};

struct GetResponse {
    long status = 0;
    // The length the server announced for the body, when it announced one.
    std::optional<std::uint64_t> content_length;
};

// Called with each piece of the body as it arrives. An exception thrown here ends
// the transfer and leaves the GET unchanged.
using BodyChunkFn = std::function<void(std::string_view chunk)>;

// Called once before the first piece of the body with the length the server announced
// for it, when it announced one.
using BodyStartFn = std::function<void(std::optional<std::uint64_t> content_length)>;

// GETs the URL without a time limit, following up to 10 redirects (HTTPS only).
// A status from 400 to 599 throws HttpError before any body is handed over.
// A stop request throws EngineError::cancelled(). With an idle limit above zero, a
// transfer that receives nothing (no header, no body) for that long throws HttpError
// with Failure::Stalled.
GetResponse get_streaming(const std::string& url, const BodyChunkFn& on_chunk, std::stop_token stop = {},
                          const TlsTrust& trust = {}, const BodyStartFn& on_start = {},
                          std::chrono::milliseconds idle_limit = std::chrono::milliseconds::zero());

// POSTs a JSON text. Redirects are not followed. Throws HttpError on a connection
// failure, on the time-out, and for a status from 400 to 599; the body of the
// answer is not read.
void post_json(const std::string& url, std::string_view json_body, std::chrono::milliseconds timeout,
               std::stop_token stop = {}, const TlsTrust& trust = {});

} // namespace ruvo::http
