/*
 * Runs a small HTTPS server in a Python child process for tests to talk to. The constructor makes
 * a certificate, writes the routes, starts the script on a thread and waits for its port. After
 * that the two sides meet only in files: the script reads routes.json anew for each request, so
 * routes can be added while it runs, and appends what it receives to logs that requests() and
 * posts() read back.
 */
#include "support/https_server.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engines/programs/program_runner.h"
#include "platform/child_process.h"

namespace ruvo::testing
{
namespace
{

// Routes are matched on method and path exactly; anything else gets a 404. Requests are logged
// before they are answered, under a lock because each connection has its own thread. A body goes
// out in chunks with a pause after each, and a stall_after of 0 or more stops it at that byte:
// with chunk 4 and stall_after 6 the pieces are 4 and 2 bytes, then the connection hangs. Port 0
// lets the system choose, and the port is flushed at once because the constructor waits for it.
constexpr const char* kServerScript = R"PY(
import json, os, ssl, sys, threading, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

root = sys.argv[1]
lock = threading.Lock()

def log(name, record):
    with lock:
        with open(os.path.join(root, name), "a") as f:
            f.write(json.dumps(record) + "\n")

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def route(self):
        with open(os.path.join(root, "routes.json")) as f:
            return json.load(f).get(self.command + " " + self.path)

    def answer(self, route, body):
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")
            return
        if route["redirect"]:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(route["status"])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        sent = 0
        while sent < len(body):
            if route["stall_after"] >= 0 and sent >= route["stall_after"]:
                time.sleep(3600)
            piece = body[sent:sent + route["chunk"]]
            if route["stall_after"] >= 0:
                piece = piece[:max(1, route["stall_after"] - sent)]
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)
            time.sleep(route["pause_ms"] / 1000.0)

    def do_GET(self):
        log("requests.jsonl", self.command + " " + self.path)
        route = self.route()
        body = b""
        if route is not None and route["body_file"]:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        self.answer(route, body)

    def do_POST(self):
        log("requests.jsonl", self.command + " " + self.path)
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        log("posts.jsonl", {"path": self.path, "type": self.headers.get("Content-Type", ""),
                            "body": data.decode("utf-8", "replace")})
        route = self.route()
        if route is not None:
            time.sleep(route["pause_ms"] / 1000.0)
        self.answer(route, b"")

class Server(ThreadingHTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(root, "cert.pem"), os.path.join(root, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// A log that does not exist yet gives an empty list, which is the case until the first request
// arrives.
std::vector<nlohmann::json> read_lines(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

} // namespace

HttpsServer::HttpsServer()
{
    const auto cert = dir_ / "cert.pem";
    const auto key = dir_ / "key.pem";
    // The key is left without a passphrase so the script can load it unattended. The address is
    // also given as a subjectAltName, which is where clients look when they check an IP address.
    const ChildResult made = run_child({"/usr/bin/openssl",
                                        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2",
                                         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}},
                                       {});
    if (made.exit_code != 0) throw std::runtime_error("openssl could not make the test certificate");
    // The certificate is self-signed, so it serves as its own authority for clients.
    ca_file_ = cert;
    // The script opens routes.json on every request, so the file must exist before the server
    // does, even with no routes.
    write_routes();
    const auto script = dir_.write("server.py", kServerScript);
    const auto python = find_on_path("python3");
    if (!python) throw std::runtime_error("python3 is missing");

    // The server runs until stop(); its first line of output is the port it listens on.
    std::promise<int> listening;
    // The future has to be taken before the promise moves into the thread.
    auto port = listening.get_future();
    const ChildCommand command{*python, {script.string(), dir_.path().string()}};
    runner_ = std::thread([this, command, listening = std::move(listening)]() mutable {
        std::string first_line;
        bool told = false;
        ChildRunOptions options;
        options.stop = stop_.get_token();
        options.on_stdout = [&](std::string_view chunk) {
            // A promise can be set only once, so output after the first line is ignored.
            if (told) return;
            // Output may arrive in pieces, such as "43" and then "210\n", so it is gathered until
            // the line is complete.
            first_line.append(chunk);
            const auto end = first_line.find('\n');
            if (end == std::string::npos) return;
            told = true;
            listening.set_value(std::atoi(first_line.substr(0, end).c_str()));
        };
        // An exception leaving the thread's function would end the whole test process.
        try {
            run_child(command, options);
        } catch (const std::exception&) {
            // Not started: answered below as a port of 0.
        }
        // Reached without a port when the child ended early; the 0 releases the constructor from
        // its wait.
        if (!told) listening.set_value(0);
    });
    port_ = port.get();
    if (port_ <= 0) {
        // No destructor runs for an object whose constructor throws, and destroying a thread that
        // is still joinable ends the process, so it is joined here.
        stop();
        throw std::runtime_error("the test HTTPS server did not start");
    }
}

HttpsServer::~HttpsServer()
{
    stop();
}

void HttpsServer::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop().
    if (!runner_.joinable()) return;
    // The request must come before the join, since the script serves forever and would never end
    // by itself.
    stop_.request_stop();
    runner_.join();
}

std::string HttpsServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::route(const std::string& method_and_path, const Route& route)
{
    // Earlier entries stay in the list. When a key is added twice the later route replaces the
    // earlier one as the JSON object is filled.
    routes_.emplace_back(method_and_path, route);
    write_routes();
}

void HttpsServer::write_routes() const
{
    nlohmann::json routes = nlohmann::json::object();
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        const auto& [key, route] = routes_[i];
        // Bodies go into files of their own because they may hold bytes that are not UTF-8, which
        // JSON text cannot carry.
        const auto body_file = dir_.write("body-" + std::to_string(i), route.body);
        routes[key] = {{"status", route.status},     {"body_file", body_file.string()},  {"chunk", route.chunk},
                       {"pause_ms", route.pause_ms}, {"stall_after", route.stall_after}, {"redirect", route.redirect}};
    }
    // Written whole and renamed so the server never reads half a file.
    dir_.write("routes.json.new", routes.dump());
    std::filesystem::rename(dir_ / "routes.json.new", dir_ / "routes.json");
}

// A request is logged before its answer is sent, so one whose response has arrived is in the list.
std::vector<std::string> HttpsServer::requests() const
{
    std::vector<std::string> requests;
    for (const auto& line : read_lines(dir_ / "requests.jsonl"))
        requests.push_back(line.get<std::string>());
    return requests;
}

std::vector<HttpsServer::Post> HttpsServer::posts() const
{
    std::vector<Post> posts;
    for (const auto& line : read_lines(dir_ / "posts.jsonl")) {
        // Uses at(), so a record without one of these fields throws instead of giving an empty
        // value.
        posts.push_back({line.at("path"), line.at("type"), line.at("body")});
    }
    return posts;
}

} // namespace ruvo::testing
