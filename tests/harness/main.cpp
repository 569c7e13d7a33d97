// ruvo-harness: the program's commands, job queue and engines without a window,
// for scripted and browser tests. Test-only; not shipped.
//
//   ruvo-harness --stdio [--stand-ins] [--stand-in-engine KIND]
//   ruvo-harness --serve --dist DIR [--port N] [--stand-ins] [--stand-in-engine KIND]
//
// --stdio: one JSON request per line on standard input; replies and events as JSON
// lines on standard output, in the order they happen. At the end of the input it
// waits until every request is answered and every job has ended, then exits 0.
//
// --serve: serves the built page in DIR on 127.0.0.1 (see server.h) and prints one
// line, {"url": "http://127.0.0.1:<port>/", "token": "<test hook token>"}. It runs
// until its standard input closes or it gets SIGTERM or SIGINT, then cancels the
// jobs, closes every connection and exits 0.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "core/uuid.h"
#include "harness/host.h"
#include "harness/server.h"
#include "harness/shell_stand_in.h"
#include "platform/leftovers.h"

namespace
{

// The version the stand-in shell reports to the page.
constexpr std::string_view harness_version = "0.1.0";

void usage()
{
    std::fputs("usage: ruvo-harness --stdio [--stand-ins] [--stand-in-engine KIND]\n"
               "       ruvo-harness --serve --dist DIR [--port N] [--stand-ins] [--stand-in-engine KIND]\n",
               stderr);
}

// Lines from workers and from the reader interleave whole, each flushed at once so a
// reader on the other end sees every line the moment it happens.
void write_line(const std::string& line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run_stdio(const ruvo::harness::StandIns& stand_ins)
{
    ruvo::harness::Host host(write_line, stand_ins);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        host.request(line, write_line);
    }
    host.drain();
    return 0;
}

// Returns when standard input reaches its end (or fails) or one of `signals` arrives.
void wait_for_end(const sigset_t& signals)
{
    const int signal_fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        if (::poll(fds, signal_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents != 0) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
        }
    }
    if (signal_fd >= 0) ::close(signal_fd);
}

// Blocked in every thread (they inherit it) and taken only by wait_for_end, so a stop
// request ends the server in order rather than mid-answer. Blocked before the first
// thread starts: one that did not block them would take them and end the process.
sigset_t block_stop_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int run_server(const ruvo::harness::StandIns& stand_ins, ruvo::harness::ServeOptions options, const sigset_t& signals)
{
    if (!std::filesystem::is_regular_file(options.dist / "index.html")) {
        std::fprintf(stderr, "ruvo-harness: no index.html in %s: build the page first (npm run build in ui)\n",
                     options.dist.c_str());
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    options.token = ruvo::new_uuid_hex();
    ruvo::harness::EventStreams events;
    ruvo::harness::ShellStandIn shell{std::string(harness_version)};
    ruvo::harness::Host host([&events](const std::string& line) { events.publish(line); }, stand_ins);
    try {
        ruvo::harness::Server server(host, events, shell, options);
        write_line(nlohmann::json{{"url", server.origin() + "/"}, {"token", options.token}}.dump());
        wait_for_end(signals);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ruvo-harness: %s\n", error.what());
        return 1;
    }
    host.app().jobs->cancel_all();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool stdio = false;
    bool serve = false;
    ruvo::harness::StandIns stand_ins;
    ruvo::harness::ServeOptions serve_options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--stdio") {
            stdio = true;
        } else if (arg == "--serve") {
            serve = true;
        } else if (arg == "--dist" && i + 1 < argc) {
            serve_options.dist = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serve_options.port);
            if (error != std::errc() || end != text.data() + text.size()) {
                usage();
                return 2;
            }
        } else if (arg == "--stand-ins") {
            stand_ins.sleep_command = true;
        } else if (arg == "--stand-in-engine" && i + 1 < argc) {
            stand_ins.engine_kind = ruvo::job_kind_from_name(argv[++i]);
            if (!stand_ins.engine_kind) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (stdio == serve || (serve && serve_options.dist.empty())) {
        usage();
        return 2;
    }
    // As the program does at start-up: this run's temporaries are recorded, and what
    // killed runs left behind is removed.
    if (stdio) {
        ruvo::start_leftover_cleanup();
        return run_stdio(stand_ins);
    }
    const sigset_t signals = block_stop_signals();
    ruvo::start_leftover_cleanup();
    return run_server(stand_ins, std::move(serve_options), signals);
}
