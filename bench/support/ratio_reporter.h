#pragma once
// A console reporter that prints the runs as usual and then, for each pair of our
// benchmark and another tool's, the ratio of their median (or only) times, so that
// several comparisons come out of one run.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace ruvo::bench
{

struct RatioPair {
    std::string ours;
    std::string theirs;
    std::string label; // heads the printed line, with the target
};

class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}
    // One pair: `label` heads the printed line.
    RatioReporter(std::string ours, std::string theirs, std::string label)
        : pairs_{{std::move(ours), std::move(theirs), std::move(label)}}
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median aggregate wins over single runs.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.function_name;
            if (median || !medians_.contains(name)) times_[name] = run.GetAdjustedRealTime();
            if (median) medians_[name] = true;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const RatioPair& pair : pairs_) {
            const double ours = times_[pair.ours];
            const double theirs = times_[pair.theirs];
            if (ours > 0 && theirs > 0) std::printf("%s: %.2f\n", pair.label.c_str(), ours / theirs);
        }
    }

  private:
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

} // namespace ruvo::bench
