#include "harness/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <stdexcept>
#include <variant>

#include "config/security.h"
#include "core/error.h"
#include "core/outside_json.h"
#include "harness/page_files.h"
#include "jobs/job.h"
#include "text/percent.h"

namespace ruvo::harness
{
namespace
{

constexpr std::size_t max_head = 64 * 1024;
constexpr std::size_t max_body = 64 * 1024 * 1024;
// Open event streams count towards this too, since each holds its connection for as long as the
// page listens.
constexpr std::size_t max_connections = 64;
// A stream that falls this far behind is a page that stopped reading: it is dropped.
constexpr std::size_t max_pending_events = 10000;
constexpr auto keep_alive_every = std::chrono::seconds(15);

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; otherwise SIGPIPE could end the whole process. False covers a
// time-out as well as a lost peer.
bool send_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The limit applies to each single recv or send, not to the whole exchange, so a peer that keeps
// making progress can take longer in total.
void set_timeouts(int fd, std::chrono::seconds seconds)
{
    const timeval timeout{static_cast<time_t>(seconds.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

HttpResponse reply_response(Reply reply)
{
    HttpResponse response = reply.ok ? HttpResponse::json(reply.json) : HttpResponse::text(500, reply.error_text());
    // Handed on rather than dropped here, so that it lives until serve has sent the answer and
    // resets it.
    response.until_sent = std::move(reply.until_sent);
    return response;
}

// The body as a JSON object, or the answer that refuses it: `not_object`, or the
// refusal of a body nested too deeply.
std::variant<nlohmann::json, HttpResponse> json_object_body(const HttpRequest& request, std::string_view not_object)
{
    // A call without arguments may send no body at all; it counts as an empty object.
    if (request.body.empty()) return nlohmann::json::object();
    try {
        auto body = parse_outside_json(request.body);
        if (body.is_discarded() || !body.is_object()) return HttpResponse::text(400, std::string(not_object));
        return body;
    } catch (const EngineError& error) {
        return HttpResponse::text(400, error.what());
    }
}

bool has_line_break(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// ---- event streams

std::shared_ptr<EventStreams::Stream> EventStreams::open(std::string label)
{
    auto stream = std::make_shared<Stream>();
    stream->label = std::move(label);
    std::lock_guard lock(mutex_);
    // A connection accepted before shutdown can get here after close_all. Its stream is then born
    // closed and unlisted, so the first wait returns nothing and the thread can end.
    stream->closed = closing_;
    if (!closing_) streams_.push_back(stream);
    return stream;
}

void EventStreams::close(const std::shared_ptr<Stream>& stream)
{
    std::lock_guard lock(mutex_);
    stream->closed = true;
    // Removing a stream that close_all has already taken out of the list does nothing, so the
    // stream's thread can call this on every exit.
    streams_.remove(stream);
    changed_.notify_all();
}

void EventStreams::close_all()
{
    std::lock_guard lock(mutex_);
    // Set under the same lock that open takes, so a stream is either in the list and closed here,
    // or opened later and closed from the start.
    closing_ = true;
    for (const auto& stream : streams_)
        stream->closed = true;
    streams_.clear();
    changed_.notify_all();
}

void EventStreams::publish(const std::string& event_line)
{
    // The ordered type keeps the payload's keys in the order the event line had them. A line that
    // does not parse gives a discarded value instead of an exception, and is ignored.
    const auto line = nlohmann::ordered_json::parse(event_line, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !line.contains("event") || !line["event"].is_string()) return;
    const std::string name = line["event"].get<std::string>();
    // The name is written raw into the "event:" field, where a line break would end the field and
    // start another one.
    if (has_line_break(name)) return;
    const std::optional<std::string> target = line.contains("target") && line["target"].is_string()
                                                  ? std::optional(line["target"].get<std::string>())
                                                  : std::nullopt;
    // dump() escapes every line break, so the payload is one data line.
    const std::string message =
        "event: " + name + "\ndata: " + line.value("payload", nlohmann::ordered_json()).dump() + "\n\n";

    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
        if (target && stream->label != *target) continue;
        if (stream->pending.size() >= max_pending_events) {
            // Only marked here, because erasing it would upset the loop over the list. The
            // stream's own thread sees the mark in wait and then calls close, which removes it;
            // until then counts still includes it.
            stream->closed = true;
            continue;
        }
        stream->pending.push_back(message);
    }
    // All streams share one condition variable, so every waiter wakes and checks its own stream.
    changed_.notify_all();
}

std::optional<std::vector<std::string>> EventStreams::wait(Stream& stream, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stream.closed || !stream.pending.empty(); });
    // Closing wins over queued messages: whatever is still pending is not handed out.
    if (stream.closed) return std::nullopt;
    std::vector<std::string> out(std::make_move_iterator(stream.pending.begin()),
                                 std::make_move_iterator(stream.pending.end()));
    // The strings were moved from, so the queue must be emptied before the lock is released, or
    // the next call would hand out their leftovers.
    stream.pending.clear();
    return out;
}

nlohmann::json EventStreams::counts() const
{
    auto out = nlohmann::json::object();
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_)
        out[stream->label] = out.value(stream->label, 0) + 1;
    return out;
}

// ---- request checks

bool from_own_origin(const HttpRequest& request, std::string_view host_and_port)
{
    // The Host check keeps out pages that reach the port under a name of their own
    // (DNS rebinding); Origin and Sec-Fetch-Site keep out pages of other origins.
    if (request.header("host") != host_and_port) return false;
    if (const auto origin = request.header("origin"); origin && *origin != "http://" + std::string(host_and_port))
        return false;
    // Browsers send "none" when the user opened the address directly, as by typing it. A client
    // that sends neither this header nor Origin passes on its Host alone.
    if (const auto site = request.header("sec-fetch-site"); site && *site != "same-origin" && *site != "none")
        return false;
    return true;
}

std::string caller_label(const HttpRequest& request)
{
    const auto referer = request.header("referer");
    if (!referer) return "main";
    const auto question = referer->find('?');
    if (question == std::string::npos) return "main";
    const auto hash = referer->find('#', question);
    // The query runs from after the '?' up to the '#', or to the end without one. In
    // "/a?label=x#t" the marks are at 2 and 10, so 10 - 2 - 1 = 7 characters are taken: "label=x".
    const auto query = std::string_view(*referer).substr(question + 1, hash == std::string::npos ? std::string::npos
                                                                                                 : hash - question - 1);
    auto label = query_value(query, "label");
    return label && !label->empty() ? *label : "main";
}

// ---- the server

Server::Server(Host& host, EventStreams& events, ShellStandIn& shell, ServeOptions options)
    : host_(host), events_(events), shell_(shell), options_(std::move(options))
{
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A constructor that throws gets no destructor call, so each later failure below closes the
    // listener by hand.
    if (listen_fd_ < 0) throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        // Saved before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + reason);
    }
    // With port 0 the system picks the port, so the real number has to be read back. The Host
    // check and origin() both depend on it.
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    // Started last, because the thread uses the listener, the pipe and port_ from its first
    // moment.
    acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server()
{
    // The pipe may be closed only after this, since the acceptor polls its read end until it is
    // joined.
    stop();
    for (int fd : wake_pipe_)
        if (fd >= 0) ::close(fd);
}

std::string Server::origin() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void Server::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop; joining the
    // acceptor twice would throw.
    if (stopping_.exchange(true)) return;
    const char wake = 'x';
    // The byte is never read: it is enough that the pipe turns readable, which ends the poll in
    // accept_loop.
    while (::write(wake_pipe_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    // Once the acceptor is gone nothing uses the listener and connections_ can no longer grow.
    acceptor_.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
    // Wakes stream threads that sleep in wait; a socket shutdown alone would not reach them before
    // their time-out.
    events_.close_all();
    std::lock_guard lock(connections_mutex_);
    for (auto& connection : connections_) {
        std::lock_guard connection_lock(connection->mutex);
        // The connection's mutex keeps its thread from closing the descriptor at this moment. A
        // closed one reads -1 and is skipped, as its number may already belong to something else.
        if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
    }
    // Joining under connections_mutex_ cannot deadlock, because connection threads never take it;
    // they take only their own connection's mutex, which was released above. A command still
    // waiting for the host is waited for.
    for (auto& connection : connections_)
        connection->thread.join();
    connections_.clear();
}

void Server::accept_loop()
{
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "ruvo-harness: poll failed: %s\n", std::strerror(errno));
            return;
        }
        // Looked at before the listener, so a stop wins over a connection that arrives at the same
        // time.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Has to come before the lock below, since it takes the same non-recursive mutex. It also
        // frees finished places before the limit is checked.
        reap_finished();
        std::lock_guard lock(connections_mutex_);
        if (connections_.size() >= max_connections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The reference stays valid when the unique_ptr moves into the list, because the
        // Connection itself does not move.
        Connection& ref = *connection;
        connection->thread = std::thread([this, &ref] {
            serve(ref);
            std::lock_guard connection_lock(ref.mutex);
            ::close(ref.fd);
            ref.fd = -1;
            // Set last, so that whoever sees it finds the socket closed and has only a short join
            // left.
            ref.done = true;
        });
        connections_.push_back(std::move(connection));
    }
}

void Server::reap_finished()
{
    std::lock_guard lock(connections_mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::serve(Connection& connection)
{
    const int fd = connection.fd;
    set_timeouts(fd, std::chrono::seconds(10));
    // Ends the exchange: send, release, half-close, then read and discard until the peer closes,
    // an error occurs or one second passes in silence. A failed send needs no branch of its own,
    // as nothing follows but the closing.
    const auto answer = [fd](HttpResponse response) {
        send_all(fd, serialize(response));
        // Out: what waited for this answer may go now, not after the wait below.
        response.until_sent.reset();
        // Closing with unread bytes would reset the connection under the answer.
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        set_timeouts(fd, std::chrono::seconds(1));
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
    };

    std::string buffer;
    std::size_t head_end = std::string::npos;
    char chunk[16384];
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read, so the buffer can grow to at most 65536 + 16384 = 81920 bytes.
        if (buffer.size() > max_head) return answer(HttpResponse::text(431, "request head too large"));
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    auto request = parse_request_head(std::string_view(buffer).substr(0, head_end));
    if (!request) return answer(HttpResponse::text(400, "malformed request"));
    if (request->header("transfer-encoding"))
        return answer(HttpResponse::text(501, "only bodies with a Content-Length are taken"));
    std::size_t length = 0;
    if (const auto field = request->header("content-length")) {
        const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), length);
        // Both tests are needed: "12x" parses as 12 but stops before the end, while "-1", an empty
        // value or a number too large for size_t sets the error.
        if (error != std::errc() || end != field->data() + field->size())
            return answer(HttpResponse::text(400, "bad Content-Length"));
        if (length > max_body) return answer(HttpResponse::text(413, "request body too large"));
    }
    // The last read may have gone past the blank line, and those bytes are the start of the body.
    // The 4 skips the "\r\n\r\n".
    request->body = buffer.substr(head_end + 4);
    while (request->body.size() < length) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        request->body.append(chunk, static_cast<std::size_t>(got));
    }
    // Cuts off bytes beyond the declared length. Without a Content-Length the length is 0 and the
    // body ends up empty.
    request->body.resize(length);

    // Placed before any routing, so it covers event streams, commands, assets, hooks and pages
    // alike.
    if (!from_own_origin(*request, "127.0.0.1:" + std::to_string(port_)))
        return answer(HttpResponse::text(403, "request from another origin refused"));
    if (request->path == "/events" && request->method == "GET") return stream_events(fd, *request);
    answer(respond(*request));
}

void Server::stream_events(int fd, const HttpRequest& request)
{
    // Registered before the head goes out, so no event between the two is lost.
    const auto stream = events_.open(caller_label(request));
    // "retry" makes a dropped stream come back quickly.
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 500\n\n";
    set_timeouts(fd, std::chrono::seconds(10));
    // The first round sends the head. A page that has gone away shows up as a failed send, which
    // is why even a quiet stream must write something now and then.
    while (send_all(fd, out)) {
        const auto messages = events_.wait(*stream, keep_alive_every);
        if (!messages) break;
        out.clear();
        for (const auto& message : *messages)
            out += message;
        // A line that starts with a colon is a comment in an event stream, so the page sees no
        // event.
        if (out.empty()) out = ": keep-alive\n\n";
    }
    // Needed after a failed send, where the stream is still listed and would go on collecting
    // events.
    events_.close(stream);
}

HttpResponse Server::respond(const HttpRequest& request)
{
    const bool get = request.method == "GET" || request.method == "HEAD";
    HttpResponse response;
    if (request.path.rfind("/ipc/", 0) == 0) {
        response = request.method == "POST" ? command(request) : HttpResponse::text(405, "use POST");
    } else if (request.path.rfind("/test/", 0) == 0) {
        // Checks methods itself, because one of the hooks is a GET and the others are POSTs.
        response = hook(request);
    } else if (request.path == "/asset") {
        response = get ? asset(request) : HttpResponse::text(405, "use GET");
    } else {
        response = get ? page(request) : HttpResponse::text(405, "use GET");
    }
    response.head_only = request.method == "HEAD";
    return response;
}

HttpResponse Server::command(const HttpRequest& request)
{
    // Browsers always send Origin with a POST; a call without one is from no page.
    if (!request.header("origin")) return HttpResponse::text(403, "request from another origin refused");
    const std::string name = percent_decoded(std::string_view(request.path).substr(5));
    auto body = json_object_body(request, "the arguments must be a JSON object");
    if (auto* refusal = std::get_if<HttpResponse>(&body)) return std::move(*refusal);
    auto& args = std::get<nlohmann::json>(body);
    if (auto reply = shell_.call(caller_label(request), name, args)) return reply_response(std::move(*reply));

    // Shared with the callback, so the promise lives as long as either side needs it. The wait
    // below blocks only this connection's thread, and the callback must set the value exactly
    // once.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto answer = promise->get_future();
    host_.call(name, std::move(args), [promise](Reply reply) { promise->set_value(std::move(reply)); });
    return reply_response(answer.get());
}

HttpResponse Server::asset(const HttpRequest& request)
{
    AssetResponse answer = respond_asset(shell_.asset_scope(), query_value(request.query, "path").value_or(""),
                                         request.header("range").value_or(""));
    HttpResponse response;
    response.status = answer.status;
    for (auto& [name, value] : answer.headers) {
        // The content type has a field of its own in HttpResponse; the other headers are passed on
        // as a list.
        if (name == "Content-Type")
            response.content_type = std::move(value);
        else
            response.headers.emplace_back(std::move(name), std::move(value));
    }
    // A file opened as a page of its own must not run as part of this origin.
    response.headers.emplace_back("Content-Security-Policy", "sandbox");
    if (!answer.whole_file) {
        response.body = std::move(answer.body);
        return response;
    }
    auto bytes = read_whole_file(answer);
    if (!bytes) return HttpResponse::text(500, "the file could not be read");
    response.body = std::move(*bytes);
    return response;
}

HttpResponse Server::hook(const HttpRequest& request)
{
    // An empty configured token turns all hooks off, and a request without the header never
    // matches.
    if (options_.token.empty() || request.header("x-ruvo-test-token") != options_.token)
        return HttpResponse::text(403, "test hooks need the token");
    const std::string_view name = std::string_view(request.path).substr(6);
    if (request.method == "GET" && name == "calls") {
        auto calls = shell_.calls();
        calls["eventStreams"] = events_.counts();
        return HttpResponse::json(calls.dump());
    }
    if (request.method != "POST") return HttpResponse::text(405, "use POST");
    auto parsed = json_object_body(request, "the body must be a JSON object");
    if (auto* refusal = std::get_if<HttpResponse>(&parsed)) return std::move(*refusal);
    const auto* body = &std::get<nlohmann::json>(parsed);

    if (name == "dialog") {
        shell_.queue_dialog_answer(body->value("answer", nlohmann::json()));
    } else if (name == "intent") {
        if (!body->contains("route") || !(*body)["route"].is_string())
            return HttpResponse::text(400, "route must be a string");
        Intent intent{(*body)["route"].get<std::string>(), std::nullopt};
        if (body->contains("edit") && (*body)["edit"].is_string()) intent.edit = (*body)["edit"].get<std::string>();
        // Stored before the event goes out, so a page that reacts to the event at once finds the
        // intent already there.
        host_.app().intent->put(std::move(intent));
        host_.app().events->emit_to("main", "app://intent", nullptr);
    } else if (name == "emit") {
        const std::string event = body->value("event", std::string());
        // publish would drop such a name silently; refusing it here tells the test why nothing
        // arrived.
        if (event.empty() || has_line_break(event)) return HttpResponse::text(400, "event must be a one-line name");
        const nlohmann::ordered_json payload = body->value("payload", nlohmann::json());
        if (body->contains("target") && (*body)["target"].is_string())
            host_.app().events->emit_to((*body)["target"].get<std::string>(), event, payload);
        else
            host_.app().events->emit(event, payload);
    } else if (name == "end-job") {
        // Ends a running stand-in job with the outputs named, through the queue.
        const std::string id = body->value("id", std::string());
        const auto jobs = host_.app().jobs->list_jobs();
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.id == id; });
        // The list is a copy, so the job may still end after this check; a false result from end()
        // below covers that case.
        if (job == jobs.end() || is_final(job->status)) return HttpResponse::text(409, "no such job runs: " + id);
        JobOutputs outputs;
        // Entries that are not strings are skipped rather than refused.
        for (const auto& output : body->value("outputs", nlohmann::json::array()))
            if (output.is_string()) outputs.emplace_back(output.get<std::string>());
        if (!host_.stand_in_endings().end(id, std::move(outputs)))
            return HttpResponse::text(409, "that job was ended already: " + id);
    } else if (name == "allow-asset") {
        const std::string path = body->value("path", std::string());
        if (path.empty() || path.front() != '/') return HttpResponse::text(400, "path must be absolute");
        shell_.allow_asset(path);
    } else {
        return HttpResponse::text(404, "no such hook");
    }
    return HttpResponse::json("null");
}

HttpResponse Server::page(const HttpRequest& request)
{
    auto file = find_page_file(options_.dist, request.path);
    if (!file) return HttpResponse::text(404, "asset not found: index.html");
    HttpResponse response;
    response.content_type = file->content_type;
    if (file->is_html) {
        response.body = mark_for_http_bridge(std::move(file->bytes));
        // The shell adds the digest of the script it injects to script-src; this server
        // injects none, so the policy goes out as it stands.
        response.headers.emplace_back("Content-Security-Policy", std::string(kContentSecurityPolicy));
    } else {
        response.body = std::move(file->bytes);
    }
    return response;
}

} // namespace ruvo::harness
