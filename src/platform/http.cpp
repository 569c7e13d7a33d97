/*
 * Makes HTTPS requests with libcurl: a GET that hands its body on in chunks, and a JSON POST that
 * ignores the reply's body. Both set up a handle with new_easy and run it through perform, which
 * drives it on a multi handle so that a stop request can interrupt the wait. Exceptions from the
 * caller's callbacks are parked in GetState while curl's C code is on the stack and rethrown by
 * perform. Other failures become HttpError, with a status or a Failure kind, and a stop becomes
 * the cancelled EngineError.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "core/error.h"

namespace ruvo::http
{
namespace
{

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// How often a quiet transfer wakes up by itself; a stop request wakes it at once.
constexpr int kPollMilliseconds = 1000;

// error_buffer must hold CURL_ERROR_SIZE bytes and outlive the handle, which keeps the pointer;
// callers declare it before the handle so that it is destroyed later.
Easy new_easy(const std::string& url, const TlsTrust& trust, char* error_buffer)
{
    static std::once_flag global_once;
    // call_once lets several threads make their first request at the same time.
    std::call_once(global_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Easy easy(curl_easy_init());
    if (!easy) throw HttpError("could not start an HTTP client");
    CURL* e = easy.get();
    // An empty buffer later tells throw_failure that curl left no text of its own.
    error_buffer[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Nothing is fetched or sent in the clear, not even after a redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Keeps curl from using signals for its time-outs, which would not suit a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Ruvo");
    // A status of 400 or more ends the transfer as CURLE_HTTP_RETURNED_ERROR, so an error page is
    // not delivered as if it were the body asked for.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    if (!trust.ca_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, trust.ca_file.c_str());
        // Clearing the folder of certificates leaves the given file as the one source, rather than
        // an addition to curl's default folder.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    return easy;
}

// A time-out reported by curl counts as NoConnection, and that includes post_json's limit on the
// whole request. A transfer that goes quiet under IdleClock is reported as Stalled instead.
Failure failure_of(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::NoConnection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::Insecure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Failure::ConnectionLost;
    default:
        return Failure::Other;
    }
}

// An HTTP error carries its status and no kind from failure_of; anything else has status 0 and a
// kind. The handle must still be alive, as the status is read from it.
[[noreturn]] void throw_failure(CURL* easy, CURLcode code, const char* error_buffer, const std::string& url)
{
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        throw HttpError("HTTP status " + std::to_string(status) + " for url (" + url + ")", status);
    }
    const std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    throw HttpError(text + " (" + url + ")", 0, failure_of(code));
}

// Everything received so far, headers and body, across redirects.
curl_off_t bytes_received(CURL* easy)
{
    curl_off_t body = 0;
    long headers = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
    return body + headers;
}

// Measures how long a transfer has received nothing; a limit of zero never runs out.
class IdleClock
{
  public:
    IdleClock(CURL* easy, std::chrono::milliseconds limit) : easy_(easy), limit_(limit) {}

    // How long the next wait may last: the poll interval, or less when the limit is near.
    // Throws HttpError with Failure::Stalled once the limit has passed.
    std::chrono::milliseconds next_wait(const std::string& url)
    {
        // With a limit of 2500 ms and 2000 ms of silence, the wait is 500 ms rather than the full
        // 1000, so the limit is noticed on time.
        const std::chrono::milliseconds poll(kPollMilliseconds);
        if (limit_ <= std::chrono::milliseconds::zero()) return poll;
        const auto now = std::chrono::steady_clock::now();
        // The clock restarts whenever the byte count has changed. Time spent connecting or waiting
        // for the server's first byte counts as silence too.
        if (const curl_off_t received = bytes_received(easy_); received != seen_) {
            seen_ = received;
            last_ = now;
        }
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_);
        if (quiet >= limit_) {
            throw HttpError("nothing arrived for " + std::to_string(quiet.count() / 1000) + " s (" + url + ")", 0,
                            Failure::Stalled);
        }
        return std::min(poll, limit_ - quiet);
    }

  private:
    CURL* easy_;
    std::chrono::milliseconds limit_;
    // No real count is -1, so the first next_wait always sets last_; otherwise silence would be
    // measured from the clock's epoch.
    curl_off_t seen_ = -1;
    std::chrono::steady_clock::time_point last_;
};

// Runs the transfer on a multi handle so that a stop request can wake the wait
// at once instead of at curl's next progress call.
void perform(CURL* easy, const std::stop_token& stop, std::exception_ptr& callback_error, const char* error_buffer,
             const std::string& url, std::chrono::milliseconds idle_limit = std::chrono::milliseconds::zero())
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) throw HttpError("could not start an HTTP client");
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) throw HttpError("could not start an HTTP client");
    // Declared after multi and so destroyed before it: the easy handle is detached first, on every
    // way out, including the throws below.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), easy};

    CURLcode result = CURLE_OK;
    IdleClock idle(easy, idle_limit);
    {
        // Destroying the callback waits for one that is already running, so the wake-up cannot
        // touch a multi handle that has been freed.
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        for (;;) {
            // Tested on every round. A wake-up that comes before the poll is remembered by curl
            // and makes that poll return at once, so a stop in between is not missed.
            if (stop.stop_requested()) throw EngineError::cancelled();
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi.get(), &running);
            if (code != CURLM_OK) throw HttpError(curl_multi_strerror(code));
            if (running == 0) break;
            const auto wait = idle.next_wait(url);
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)),
                            nullptr);
        }
        int queued = 0;
        // The return code of curl_multi_perform speaks for the multi handle only; how the transfer
        // itself ended comes in this message.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
        }
    }
    // The order counts: after a failed callback curl knows only of a write error, so the real
    // exception goes first. A stop then wins over curl's result, even if the transfer has just
    // completed.
    if (callback_error) std::rethrow_exception(callback_error);
    if (stop.stop_requested()) throw EngineError::cancelled();
    if (result != CURLE_OK) throw_failure(easy, result, error_buffer, url);
}

// Lives in get_streaming's frame for the length of the transfer, as do the two functions it points
// to.
struct GetState {
    const BodyChunkFn* on_chunk;
    const BodyStartFn* on_start;
    CURL* easy;
    bool started = false;
    std::exception_ptr error;
};

std::optional<std::uint64_t> announced_length(CURL* easy)
{
    // curl gives -1 when the server announced no length, which becomes nothing; an announced 0
    // stays 0.
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        return static_cast<std::uint64_t>(length);
    return std::nullopt;
}

size_t write_body(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* state = static_cast<GetState*>(user);
    const size_t length = size * count;
    try {
        if (!state->started) {
            // Set before the call, so on_start runs once at most, ahead of the first chunk.
            state->started = true;
            if (*state->on_start) (*state->on_start)(announced_length(state->easy));
        }
        (*state->on_chunk)(std::string_view(data, length));
        return length;
    } catch (...) {
        // Exceptions must not unwind through libcurl; perform() rethrows it.
        state->error = std::current_exception();
        // Makes curl abort the transfer, so no further chunk follows the one that failed.
        return CURL_WRITEFUNC_ERROR;
    }
}

// Without a write function curl would print the reply to standard output. Claiming the full count
// lets the transfer go on.
size_t discard_body(char*, size_t size, size_t count, void*) noexcept
{
    return size * count;
}

} // namespace

GetResponse get_streaming(const std::string& url, const BodyChunkFn& on_chunk, std::stop_token stop,
                          const TlsTrust& trust, const BodyStartFn& on_start, std::chrono::milliseconds idle_limit)
{
    char error_buffer[CURL_ERROR_SIZE];
    Easy easy = new_easy(url, trust, error_buffer);
    CURL* e = easy.get();
    GetState state{&on_chunk, &on_start, e, false, nullptr};
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    perform(e, stop, state.error, error_buffer, url, idle_limit);
    // An empty body never reaches write_body: its start is still announced.
    if (!state.started && on_start) on_start(announced_length(e));

    GetResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    response.content_length = announced_length(e);
    return response;
}

void post_json(const std::string& url, std::string_view json_body, std::chrono::milliseconds timeout,
               std::stop_token stop, const TlsTrust& trust)
{
    char error_buffer[CURL_ERROR_SIZE];
    Easy easy = new_easy(url, trust, error_buffer);
    CURL* e = easy.get();
    // curl copies neither the header list nor the body, so both must stay in place until perform
    // returns.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, json_body.data());
    // The length is given because a string_view need not end in a zero byte.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    // This limits the whole request from start to finish, unlike the GET's limit on silence; curl
    // takes 0 as no limit.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard_body);
    std::exception_ptr no_callback_error;
    // No idle limit is passed, so IdleClock never runs out here, and discard_body leaves the
    // exception slot empty.
    perform(e, stop, no_callback_error, error_buffer, url);
}

} // namespace ruvo::http
