// The first Markdown to DOCX of a running program against Debian's pandoc 2.17 as a whole
// process. The program is ruvo-harness (the real commands, queue and engines without a
// window). The document screen tells the program its files as they are added
// (warm_up_docs), which starts the pandoc service; the bench sends that as the page does
// once the file is added, or nothing (the service then starts on the conversion). A pause
// stands for the user choosing the format and pressing Start; the conversion is timed from
// the request that queues it to the job's end.
//
//   RUVO_BIN_DIR=$PWD/build/programs taskset -c 0,1 ./build/release/first_markdown_bench [rounds] [pause ms]
//
// Each round starts fresh programs; the sides take turns within a round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fs/outputs.h"
#include "platform/child_session.h"
#include "platform/folders.h"
#include "support/timed_run.h"

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string markdown(int paragraphs)
{
    std::string text = "# Report\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " has *emphasis*, `code` and a [link](http://example.com).\n\n";
    return text;
}

// Seconds from queueing the conversion to its end, in a fresh harness, `pause` after the
// file was added (with the page's warm-up when `warm_up`).
double first_conversion(const fs::path& input, const fs::path& out, bool warm_up, std::chrono::milliseconds pause)
{
    const fs::path harness = ruvo::executable_path()->parent_path() / "ruvo-harness";
    ruvo::ChildSession session({harness, {"--stdio"}});
    const nlohmann::json options = {{"format", "docx"}};
    if (warm_up) {
        const nlohmann::json added = {
            {"id", 1}, {"cmd", "warm_up_docs"}, {"args", {{"inputs", {input.native()}}, {"options", options}}}};
        session.write_line(added.dump());
    }
    std::this_thread::sleep_for(pause);
    fs::remove_all(out);
    fs::create_directories(out);
    const nlohmann::json request = {
        {"id", 2},
        {"cmd", "enqueue_jobs"},
        {"args", {{"tool", "docs"}, {"inputs", {input.native()}}, {"options", options}, {"outputDir", out.native()}}}};
    const auto start = Clock::now();
    session.write_line(request.dump());
    std::string job;
    while (const std::optional<std::string> line = session.read_line()) {
        const nlohmann::json value = nlohmann::json::parse(*line, nullptr, false);
        if (value.value("id", 0) == 2) {
            job = value.at("result").at(0).get<std::string>();
            continue;
        }
        if (value.value("event", "") != "job://status" || value["payload"]["id"] != job) continue;
        const std::string state = value["payload"]["status"]["state"];
        if (state == "done") return std::chrono::duration<double>(Clock::now() - start).count();
        if (state == "failed" || state == "cancelled") {
            std::fprintf(stderr, "the conversion ended %s: %s\n", state.c_str(), line->c_str());
            std::exit(1);
        }
    }
    std::fputs("the harness ended before the conversion did\n", stderr);
    std::exit(1);
}

// The system's load over the last minute, as the kernel counts it.
std::string load_average()
{
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::chrono::milliseconds pause(argc > 2 ? std::atoi(argv[2]) : 3000);
    const ruvo::WorkDir scratch;
    // Settings, profiles and the services' staging folders of the bench's own.
    ::setenv("HOME", scratch.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    const fs::path input = scratch.path() / "in" / "report.md";
    fs::create_directories(input.parent_path());
    std::ofstream(input) << markdown(300);

    std::vector<double> native, warmed, cold;
    for (int round = 0; round < rounds; ++round) {
        const fs::path out = scratch.path() / "out";
        fs::create_directories(out);
        native.push_back(
            ruvo::bench::time_run({"/usr/bin/pandoc", input.native(), "-o", (out / "native.docx").native()}).seconds);
        warmed.push_back(first_conversion(input, out, true, pause));
        cold.push_back(first_conversion(input, out, false, pause));
        std::printf("round %d: pandoc 2.17 %.0f ms, service started on the file's add %.0f ms, service started by "
                    "the conversion %.0f ms (load %s)\n",
                    round + 1, native.back() * 1000, warmed.back() * 1000, cold.back() * 1000, load_average().c_str());
    }
    // Each round's own ratio, both sides timed close together, so that a load that drifts
    // between rounds moves both of them.
    const auto ratio = [&native](const std::vector<double>& ours) {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < ours.size(); ++round)
            ratios.push_back(ours[round] / native[round]);
        return median(ratios);
    };
    std::printf("\nmedians of %d rounds, Start %lld ms after the file was added:\n", rounds,
                static_cast<long long>(pause.count()));
    std::printf("pandoc 2.17, whole process                   %6.0f ms\n", median(native) * 1000);
    std::printf("first conversion, service started on the add %6.0f ms  ratio %.2f (target <= 1.5)\n",
                median(warmed) * 1000, ratio(warmed));
    std::printf("first conversion, service started by it      %6.0f ms  ratio %.2f\n", median(cold) * 1000,
                ratio(cold));
    return 0;
}
