#include "shell/media_server.h"

#include <string_view>
#include <utility>

#include "core/uuid.h"

namespace ruvo
{
namespace
{

// Compares the whole secret whatever the first difference, so the time an answer takes
// tells nothing about how much of a guess was right.
bool same_secret(std::string_view given, std::string_view secret)
{
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

void refuse(SoupServerMessage* message, int status)
{
    soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
}

GBytes* bytes_of(std::string body)
{
    auto* heap = new std::string(std::move(body));
    return g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
}

} // namespace

std::unique_ptr<MediaServer> MediaServer::start(const AssetScope& scope)
{
    // Two random UUIDs: 244 bits from the system's random source.
    std::unique_ptr<MediaServer> media(new MediaServer(scope, new_uuid_hex() + new_uuid_hex()));
    std::promise<std::uint16_t> listening;
    auto port = listening.get_future();
    media->thread_ = std::thread(
        [server = media.get(), listening = std::move(listening)]() mutable { server->serve(std::move(listening)); });
    if (port.get() == 0) return nullptr;
    return media;
}

MediaServer::MediaServer(const AssetScope& scope, std::string secret)
    : scope_(scope), secret_(std::move(secret)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE))
{
}

MediaServer::~MediaServer()
{
    if (thread_.joinable()) {
        // Through the server's own loop, so the stop cannot come before the loop runs.
        GSource* stop = g_idle_source_new();
        g_source_set_callback(
            stop,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(stop, context_);
        g_source_unref(stop);
        thread_.join();
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void MediaServer::serve(std::promise<std::uint16_t> listening)
{
    // The server's sockets and the connections it accepts attach to the thread's
    // default context as they are made.
    g_main_context_push_thread_default(context_);
    const bool listens = listen();
    listening.set_value(listens ? port_ : 0);
    if (listens) g_main_loop_run(loop_);
    gate_.reset();
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
        server_ = nullptr;
    }
    // What the closed connections left queued.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

bool MediaServer::listen()
{
    server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
    soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
    gate_ = ConnectionGate::open(server_, context_);
    if (gate_ != nullptr) port_ = gate_->port();
    return port_ != 0;
}

std::string MediaServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + secret_ + "/";
}

void MediaServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    static_cast<const MediaServer*>(data)->answer(message, path);
}

void MediaServer::answer(SoupServerMessage* message, const char* path) const
{
    const std::string_view method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") return refuse(message, 403);
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(message);
    // Another name for the loopback address is a page of some other site that had its
    // name point here (DNS rebinding): only the address itself is answered.
    const char* host = soup_message_headers_get_one(request_headers, "Host");
    if (host == nullptr || std::string_view(host) != "127.0.0.1:" + std::to_string(port_)) return refuse(message, 403);
    // "/{secret}/{path}": the server hands handlers the path decoded, so it is not
    // decoded again (a file name holding "%41" would be taken for another).
    std::string_view rest = path != nullptr ? path : "";
    if (!rest.starts_with('/')) return refuse(message, 403);
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || !same_secret(rest.substr(0, slash), secret_)) return refuse(message, 403);
    const std::string file(rest.substr(slash + 1));
    if (!file.starts_with('/')) return refuse(message, 404);

    const char* range_header = soup_message_headers_get_one(request_headers, "Range");
    const std::string range = range_header != nullptr ? range_header : "";
    // Opened once: every byte of the answer comes from that one descriptor.
    OpenedAsset asset = open_asset(scope_, file);
    const auto ranges = parse_byte_ranges(range, asset.size);
    // One range is cut from the whole file's mapping below, however far it reaches;
    // several, or none that can be had, are answered as the asset protocol answers them.
    const bool one_range = ranges && ranges->size() == 1;
    auto answer = respond_asset(std::move(asset), one_range ? "" : range);
    GBytes* body = nullptr;
    if (answer.whole_file) {
        // Mapped, not read: a recording costs address space, not memory, and the one
        // range a player asks for at a time is a slice of the mapping, sent as the
        // connection takes it, however far it reaches.
        if (GMappedFile* mapped = g_mapped_file_new_from_fd(answer.whole_file.get(), FALSE, nullptr)) {
            body = g_mapped_file_get_bytes(mapped);
            g_mapped_file_unref(mapped);
        } else {
            answer = AssetResponse{};
            answer.status = 404;
        }
    } else if (answer.status == 206) {
        body = bytes_of(std::move(answer.body));
    }
    if (body != nullptr && one_range && ranges->front().last < g_bytes_get_size(body)) {
        const ByteRange only = ranges->front();
        GBytes* slice = g_bytes_new_from_bytes(body, only.first, only.length());
        g_bytes_unref(body);
        body = slice;
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(only.first) + "-" +
                                                         std::to_string(only.last) + "/" +
                                                         std::to_string(answer.content_length));
    }
    // The server would otherwise cut a whole-file answer by the header itself, reading
    // it its own way: ranges are this function's alone to read.
    if (answer.status == 200) soup_message_headers_remove(request_headers, "Range");
    soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_replace(response_headers, name.c_str(), value.c_str());
    if (body != nullptr) {
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
        g_bytes_unref(body);
    }
}

} // namespace ruvo
