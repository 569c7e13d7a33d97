// A 200-page PDF split into single pages and into files of 10 pages: our split against
// one `qpdf --split-pages[=10]`, the tool a user would otherwise reach for, on the same
// file. Run with RUVO_BIN_DIR set to the program folder.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engines/pdf/output_folder.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/sample_pdf.h"
#include "fs/outputs.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;
using ruvo::bench::time_into_empty_folder;

const ruvo::WorkDir work;

const fs::path& pdf()
{
    static const fs::path path = ruvo::bench::sample_pdf(work.path(), 200);
    return path;
}

// Every run starts with nothing of an earlier one waiting to be written, so that the
// split's one flush to the disk carries its own pieces and not the files qpdf by hand
// left unwritten just before.
void settle_disk(benchmark::State& state)
{
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

void ruvo_split(benchmark::State& state, const nlohmann::json& mode)
{
    std::size_t files = 0;
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        settle_disk(state);
        files = ruvo::run_pdf_job({pdf()}, out, {{"op", "split"}, {"mode", mode}}, {}, {}).size();
    });
    state.counters["files"] = static_cast<double>(files);
}

void qpdf_split(benchmark::State& state, const std::string& option)
{
    const fs::path out = work.path() / "qpdf";
    time_into_empty_folder(state, out, [&](const fs::path& folder) {
        settle_disk(state);
        ruvo::bench::run_program("/usr/bin/qpdf", {option, pdf().string(), (folder / "p.pdf").string()});
    });
    state.counters["files"] = ruvo::bench::folder_files(out);
}

void ruvo_split_every(benchmark::State& state)
{
    ruvo_split(state, {{"kind", "every"}});
}
void qpdf_split_pages(benchmark::State& state)
{
    qpdf_split(state, "--split-pages");
}
void ruvo_split_every_10(benchmark::State& state)
{
    ruvo_split(state, {{"kind", "everyN"}, {"n", 10}});
}
void qpdf_split_pages_10(benchmark::State& state)
{
    qpdf_split(state, "--split-pages=10");
}

// Repetitions in random order (see main), so a change in the machine's load weighs on both sides.
BENCHMARK(ruvo_split_every)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(qpdf_split_pages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(ruvo_split_every_10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(qpdf_split_pages_10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    pdf(); // made before any timing starts
    ruvo::bench::RatioReporter reporter({
        {"ruvo_split_every", "qpdf_split_pages", "time ratio split every / qpdf --split-pages (target <= 1.2)"},
        {"ruvo_split_every_10", "qpdf_split_pages_10",
         "time ratio split everyN 10 / qpdf --split-pages=10 (target <= 1.2)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
