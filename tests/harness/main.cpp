// ruvo-harness: the program's commands, job queue and engines without a window,
// for scripted and browser tests. Test-only; not shipped.
//
//   ruvo-harness --stdio [--stand-ins] [--stand-in-engine KIND]
//
// --stdio: one JSON request per line on standard input; replies and events as JSON
// lines on standard output, in the order they happen. At the end of the input it
// waits until every request is answered and every job has ended, then exits 0.

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "harness/host.h"

namespace
{

void usage()
{
    std::fputs("usage: ruvo-harness --stdio [--stand-ins] [--stand-in-engine KIND]\n", stderr);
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

}  // namespace

int main(int argc, char** argv)
{
    bool stdio = false;
    ruvo::harness::StandIns stand_ins;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--stdio") {
            stdio = true;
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
    if (!stdio) {
        usage();
        return 2;
    }

    ruvo::harness::Host host(write_line, stand_ins);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        host.request(line, write_line);
    }
    host.drain();
    return 0;
}
