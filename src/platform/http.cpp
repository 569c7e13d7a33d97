#include "platform/http.h"

#include <curl/curl.h>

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

Easy new_easy(const std::string& url, const TlsTrust& trust, char* error_buffer)
{
    static std::once_flag global_once;
    std::call_once(global_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Easy easy(curl_easy_init());
    if (!easy) throw HttpError("could not start an HTTP client");
    CURL* e = easy.get();
    error_buffer[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Nothing is fetched or sent in the clear, not even after a redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Ruvo");
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    if (!trust.ca_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, trust.ca_file.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    return easy;
}

[[noreturn]] void throw_failure(CURL* easy, CURLcode code, const char* error_buffer, const std::string& url)
{
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        throw HttpError("HTTP status " + std::to_string(status) + " for url (" + url + ")", status);
    }
    const std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    throw HttpError(text + " (" + url + ")");
}

// Runs the transfer on a multi handle so that a stop request can wake the wait
// at once instead of at curl's next progress call.
void perform(CURL* easy, const std::stop_token& stop, std::exception_ptr& callback_error, const char* error_buffer,
             const std::string& url)
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) throw HttpError("could not start an HTTP client");
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) throw HttpError("could not start an HTTP client");
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), easy};

    CURLcode result = CURLE_OK;
    {
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        for (;;) {
            if (stop.stop_requested()) throw EngineError::cancelled();
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi.get(), &running);
            if (code != CURLM_OK) throw HttpError(curl_multi_strerror(code));
            if (running == 0) break;
            curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
        }
    }
    if (callback_error) std::rethrow_exception(callback_error);
    if (stop.stop_requested()) throw EngineError::cancelled();
    if (result != CURLE_OK) throw_failure(easy, result, error_buffer, url);
}

struct GetState {
    const BodyChunkFn* on_chunk;
    const BodyStartFn* on_start;
    CURL* easy;
    bool started = false;
    std::exception_ptr error;
};

std::optional<std::uint64_t> announced_length(CURL* easy)
{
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
            state->started = true;
            if (*state->on_start) (*state->on_start)(announced_length(state->easy));
        }
        (*state->on_chunk)(std::string_view(data, length));
        return length;
    } catch (...) {
        // Exceptions must not unwind through libcurl; perform() rethrows it.
        state->error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

size_t discard_body(char*, size_t size, size_t count, void*) noexcept
{
    return size * count;
}

} // namespace

GetResponse get_streaming(const std::string& url, const BodyChunkFn& on_chunk, std::stop_token stop,
                          const TlsTrust& trust, const BodyStartFn& on_start)
{
    char error_buffer[CURL_ERROR_SIZE];
    Easy easy = new_easy(url, trust, error_buffer);
    CURL* e = easy.get();
    GetState state{&on_chunk, &on_start, e, false, nullptr};
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    perform(e, stop, state.error, error_buffer, url);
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
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, json_body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard_body);
    std::exception_ptr no_callback_error;
    perform(e, stop, no_callback_error, error_buffer, url);
}

} // namespace ruvo::http
