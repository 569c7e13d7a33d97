// PDF compression as the job queue runs it with several jobs at once: each job in a
// ruvo-job-worker of its own, handed its share of the processors (runtime/machine_share.h:
// an equal share for the jobs running, the jobs queued together counted from the first
// on, re-sized as jobs start and end). The same real manual compressed at level medium by
// one job alone at the settings 1 and 2, by one job that starts while another job holds a
// share (its equal share beside it), and by two and four jobs queued together, with when
// the first and the last of them ended; run it on a core pair (taskset -c 4,5) to see jobs
// share two cores. Run from the worktree root with RUVO_BIN_DIR set to the program folder
// (PDFium); the worker is found beside this program.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/compress_runs.h"
#include "engines/pdf/jobs_at_once.h"
#include "engines/pdf/output_folder.h"
#include "jobs/engine.h"
#include "runtime/machine_share.h"

namespace
{

namespace fs = std::filesystem;

// Debian manuals with photographs, screenshots and plots (expeyes-doc-en).
const char* const kManuals[] = {
    "/usr/share/expeyes/doc/en-eyes.pdf",
    "/usr/share/expeyes/doc/en-eyesj.pdf",
};

const nlohmann::json kMedium{{"op", "compress"}, {"level", "medium"}};

void compress_at_once(benchmark::State& state, const fs::path& manual)
{
    const auto jobs = static_cast<std::size_t>(state.range(0));
    const auto setting = static_cast<std::size_t>(state.range(1));
    const bool beside_a_held_share = state.range(2) != 0;
    // The jobs side by side are queued together, as files added at once are.
    const ruvo::JobEngine engine = ruvo::worker_engine(
        ruvo::JobKind::Pdf, [setting] { return setting; }, [jobs] { return jobs; });
    const auto held = beside_a_held_share ? ruvo::start_job_share(setting) : nullptr;
    const fs::path out = ruvo::bench::corpus_dir() / "out";
    // When the first and the last job of each round ended, from its start: the last runs
    // alone (on a share of its own) from the first end on.
    double first_done = 0;
    double last_done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ruvo::bench::clear_job_folders(out, jobs);
        state.ResumeTiming();
        const ruvo::bench::JobsEnded ended = ruvo::bench::run_pdf_jobs_at_once(engine, jobs, manual, kMedium, out);
        first_done += ended.first_s;
        last_done += ended.last_s;
    }
    state.counters["first_done_s"] = benchmark::Counter(first_done, benchmark::Counter::kAvgIterations);
    state.counters["last_done_s"] = benchmark::Counter(last_done, benchmark::Counter::kAvgIterations);
    state.counters["in_KiB"] = static_cast<double>(fs::file_size(manual)) / 1024;
    state.counters["out_KiB"] = static_cast<double>(ruvo::bench::folder_bytes(out / "0")) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const fs::path manual : kManuals) {
        if (!fs::exists(manual)) continue;
        benchmark::RegisterBenchmark(("compress_medium/" + manual.stem().string()).c_str(), compress_at_once, manual)
            ->ArgNames({"jobs_at_once", "setting", "beside_a_held_share"})
            ->Args({1, 1, 0})
            ->Args({1, 2, 0})
            ->Args({1, 2, 1})
            ->Args({2, 2, 0})
            ->Args({4, 4, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(ruvo::bench::corpus_dir(), ignored);
    return 0;
}
