// Page and asset serving: the program's page from memory under the page scheme, and
// the files the native side allowed under the asset scheme, with byte ranges.
#include <libsoup/soup.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/security.h"
#include "shell/shell_impl.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Used for registering the handlers and for building addresses, so the origin that pages get and
// the scheme that serves them cannot drift apart.
constexpr const char* kPageScheme = "ruvo";
constexpr const char* kAssetScheme = "asset";

// Finishes a scheme request with a status, headers and body.
void finish(WebKitURISchemeRequest* request, int status, GInputStream* body, gint64 length,
            const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers)
{
    // The response takes its own reference to the body, so the caller still releases the stream it
    // passed in.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page's scripts read the type from the headers, not from the response's MIME field.
    if (!content_type.empty()) soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers)
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The response takes over the header object here, which is why only the response is released
    // below.
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Wraps a string held in memory as a stream and hands it to finish, without copying the bytes.
void finish_with_bytes(WebKitURISchemeRequest* request, int status, std::string bytes, const std::string& content_type,
                       const std::vector<std::pair<std::string, std::string>>& headers)
{
    // Read before the move below, which leaves the string without its contents.
    auto length = static_cast<gint64>(bytes.size());
    // WebKit may read the stream after this function has returned, so the bytes move to a heap
    // string that lives until the last reference to the GBytes is dropped.
    auto* heap = new std::string(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    // The stream holds its own reference to the bytes, so this one can go at once.
    g_bytes_unref(data);
    finish(request, status, stream, length, content_type, headers);
    g_object_unref(stream);
}

// Looks the path up in the program's built-in assets. A request without a path is looked up as
// empty text, and a miss ends the request with an error instead of a status response.
void serve_page(WebKitURISchemeRequest* request, gpointer data)
{
    auto* shell = static_cast<Shell::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(shell->context.assets, path != nullptr ? path : "");
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s",
                                    percent_decode(path != nullptr ? path : "").c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    // Only documents carry the policy; scripts, styles and images are governed by that of the page
    // loading them.
    if (served->is_html) headers.emplace_back("Content-Security-Policy", shell->html_policy);
    finish_with_bytes(request, 200, std::move(served->bytes), served->mime_type, headers);
}

// Answers from the files the scope allows. respond_asset settles status, headers and body; a whole
// file comes back as an open descriptor instead, and its contents are loaded here.
void serve_local_file(WebKitURISchemeRequest* request, gpointer data)
{
    auto* shell = static_cast<Shell::Impl*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // Decoding comes first, so the scope is asked about the real path: "/%2Fhome%2Fa.png" becomes
    // "//home/a.png", and dropping one slash gives "/home/a.png".
    std::string path = percent_decode(raw_path != nullptr ? raw_path : "");
    // "asset://localhost/%2Fhome%2F..." carries the whole path after the first "/".
    if (path.starts_with("//")) path.erase(0, 1);
    // Stays null without request headers or without a Range among them; respond_asset then gets
    // empty text.
    const char* range = nullptr;
    if (SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request)) {
        range = soup_message_headers_get_one(request_headers, "Range");
    }
    auto answer = respond_asset(shell->scope, path, range != nullptr ? range : "");
    // The page's origin differs from the asset origin: let it read the bytes (canvas,
    // fetch) without tainting.
    answer.headers.emplace_back("Access-Control-Allow-Origin", Shell::page_origin());
    // A script reading across origins sees only a few basic headers unless the others are named
    // here.
    answer.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
    std::string type;
    // finish adds the Content-Type itself, so it is taken out of the list to keep it from being
    // sent twice. The loop must stop after the erase, which invalidates the iterator.
    for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it) {
        if (it->first == "Content-Type") {
            type = it->second;
            answer.headers.erase(it);
            break;
        }
    }
    // Both branches return once the file is loaded; a failed read or mapping drops through to the
    // 404.
    if (answer.whole_file) {
        // A large file is mapped, not read: a recording costs address space, not
        // memory. (WebKit fails small mapped bodies, so those are read.)
        if (answer.content_length <= kMaxRangeBody) {
            if (auto contents = read_whole_file(answer))
                return finish_with_bytes(request, 200, std::move(*contents), type, answer.headers);
        } else if (GMappedFile* mapped = g_mapped_file_new_from_fd(answer.whole_file.get(), FALSE, nullptr)) {
            // The bytes keep the mapping alive, and the stream keeps the bytes, so both local
            // references can be released before WebKit has read anything.
            GBytes* data = g_mapped_file_get_bytes(mapped);
            g_mapped_file_unref(mapped);
            GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
            auto length = static_cast<gint64>(g_bytes_get_size(data));
            g_bytes_unref(data);
            finish(request, 200, stream, length, type, answer.headers);
            g_object_unref(stream);
            return;
        }
        answer.status = 404;
    }
    finish_with_bytes(request, answer.status, std::move(answer.body), type, answer.headers);
}

} // namespace

std::string page_url(const std::string& page)
{
    return std::string(kPageScheme) + "://localhost/" + page;
}

// The navigation policy relies on this to decide what may load inside a window. A null address is
// not a page.
bool is_own_page(const char* uri)
{
    if (uri == nullptr) return false;
    std::string_view text(uri);
    auto origin = Shell::page_origin();
    return text == origin || text.starts_with(origin + "/");
}

// Needs the web context to exist already. Both handlers keep a plain pointer to self, which must
// therefore outlive any request made through that context.
void register_page_schemes(Shell::Impl& self)
{
    webkit_web_context_register_uri_scheme(self.web_context, kPageScheme, serve_page, &self, nullptr);
    webkit_web_context_register_uri_scheme(self.web_context, kAssetScheme, serve_local_file, &self, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(self.web_context);
    for (const char* scheme : {kPageScheme, kAssetScheme}) {
        // Pages under a secure scheme can use the other one without it counting as mixed content.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        // Lets cross-origin requests reach these schemes at all; the Access-Control headers of
        // each answer then decide what may be read.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
}

// Has no trailing slash, because the Access-Control-Allow-Origin value must equal the browser's
// form of an origin exactly. page_url builds on the same prefix, so change the two together.
std::string Shell::page_origin()
{
    return std::string(kPageScheme) + "://localhost";
}

} // namespace ruvo
