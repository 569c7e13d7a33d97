#pragma once
// Whole-process measurements for the benchmarks that compare the engines with other
// programs: every run is a fresh process under /usr/bin/time, so all sides pay alike
// for starting and all report their peak memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace ruvo::bench
{

// The cores this process may run on, as /proc lists them ("6-7"); its children inherit them.
inline std::string allowed_cores()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
    }
    return "?";
}

struct Measured {
    double seconds = 0;
    long peak_kib = 0;
};

// One run of the command under /usr/bin/time: wall seconds and peak resident KiB. A
// failing command ends the benchmark.
inline Measured time_run(const std::vector<std::string>& command)
{
    std::vector<std::string> args{"-f", "%e %M"};
    args.insert(args.end(), command.begin(), command.end());
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(10);
    const auto start = std::chrono::steady_clock::now();
    const ChildResult result = run_child({"/usr/bin/time", args}, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.exit_code != 0 || result.stderr_tail.empty()) {
        std::cerr << command.front() << " failed\n";
        for (const auto& line : result.stderr_tail)
            std::cerr << line << '\n';
        std::exit(1);
    }
    Measured m;
    double reported = 0;
    std::sscanf(result.stderr_tail.back().c_str(), "%lf %ld", &reported, &m.peak_kib);
    m.seconds = wall; // finer than time's two decimals
    return m;
}

// The median by time of `runs` runs, `clear` emptied before each.
inline Measured median_of(int runs, const std::vector<std::string>& command, const std::filesystem::path& clear)
{
    std::vector<Measured> all;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove_all(clear);
        std::filesystem::create_directories(clear);
        all.push_back(time_run(command));
    }
    std::sort(all.begin(), all.end(), [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
    return all[all.size() / 2];
}

} // namespace ruvo::bench
