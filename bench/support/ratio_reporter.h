#pragma once
// A console reporter that prints the runs as usual and then the time ratio of our
// benchmark to the other tool's, with the target it is held to.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace ruvo::bench
{

class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    // `ours` and `theirs` are the benchmarks' names; `label` heads the printed line.
    RatioReporter(std::string ours, std::string theirs, std::string label)
        : ours_name_(std::move(ours)), theirs_name_(std::move(theirs)), label_(std::move(label))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (name.starts_with(ours_name_)) ours_ = run.GetAdjustedRealTime();
            if (name.starts_with(theirs_name_)) theirs_ = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (ours_ > 0 && theirs_ > 0) std::printf("%s: %.2f\n", label_.c_str(), ours_ / theirs_);
    }

  private:
    std::string ours_name_;
    std::string theirs_name_;
    std::string label_;
    double ours_ = 0;
    double theirs_ = 0;
};

} // namespace ruvo::bench
