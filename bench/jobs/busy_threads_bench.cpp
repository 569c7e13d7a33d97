// How many threads the jobs keep busy as the job queue runs them, each job in a
// ruvo-job-worker of its own handed its share of the processors: a real manual compressed
// at level medium and a 10-page scanned document made searchable, by one job alone and by
// four jobs queued together (the setting of jobs at once is the number of jobs). While
// they run, the threads of this process and all its descendants (the workers, the page
// workers and the programs they run) in state R are counted every 10 ms: a job alone
// that uses every processor shows a mean near their number, and jobs at once that start
// no more threads than processors show a 95th percentile at most their number; the part
// of the samples with every processor busy is told too. With jobs at once the same is
// told for the time until the first of them ended (all of them running), with when the
// first and the last ended. Run it on a few cores (taskset -c 2,3) from the worktree root with RUVO_BIN_DIR set to the
// program folder (PDFium, Tesseract); the worker is found beside this program.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/jobs_at_once.h"
#include "engines/pdf/output_folder.h"
#include "engines/pdf/scanned_document.h"
#include "fs/outputs.h"
#include "jobs/engine.h"
#include "support/busy_threads.h"

namespace
{

namespace fs = std::filesystem;

const ruvo::WorkDir work;

// Debian's manual with photographs, screenshots and plots (expeyes-doc-en).
const fs::path kManual = "/usr/share/expeyes/doc/en-eyes.pdf";

const fs::path& scanned_document()
{
    static const fs::path pdf = ruvo::bench::write_scanned_document(work.path(), 10);
    return pdf;
}

const nlohmann::json kCompress{{"op", "compress"}, {"level", "medium"}};
const nlohmann::json kOcr{{"op", "ocr"}, {"languages", {"eng"}}};

void jobs_at_once(benchmark::State& state, const fs::path& input, const nlohmann::json& options)
{
    const auto jobs = static_cast<std::size_t>(state.range(0));
    // The jobs are queued together, as files added at once are.
    const ruvo::JobEngine engine = ruvo::worker_engine(
        ruvo::JobKind::Pdf, [jobs] { return jobs; }, [jobs] { return jobs; });
    const fs::path out = work.path() / "out";
    ruvo::bench::BusyThreadsSummary busy;
    ruvo::bench::BusyThreadsSummary all_running;
    ruvo::bench::JobsEnded ended;
    for (auto _ : state) {
        state.PauseTiming();
        ruvo::bench::clear_job_folders(out, jobs);
        state.ResumeTiming();
        ruvo::bench::BusyThreadsSampler sampler;
        ended = ruvo::bench::run_pdf_jobs_at_once(engine, jobs, input, options, out);
        sampler.stop();
        busy = sampler.summary();
        all_running = sampler.summary(ended.first);
    }
    state.counters["processors"] = ruvo::bench::usable_processors();
    state.counters["busy_mean"] = busy.mean;
    state.counters["busy_p95"] = busy.p95;
    state.counters["busy_peak"] = busy.peak;
    state.counters["full_part"] = busy.full;
    if (jobs > 1) {
        state.counters["all_running_mean"] = all_running.mean;
        state.counters["all_running_p95"] = all_running.p95;
        state.counters["all_running_peak"] = all_running.peak;
        state.counters["first_done_s"] = ended.first_s;
        state.counters["last_done_s"] = ended.last_s;
    }
    state.counters["out_KiB"] = static_cast<double>(ruvo::bench::folder_bytes(out / "0")) / 1024;
}

void register_jobs(const char* name, const fs::path& input, const nlohmann::json& options)
{
    benchmark::RegisterBenchmark(name, jobs_at_once, input, options)
        ->ArgNames({"jobs_at_once"})
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (fs::exists(kManual)) register_jobs("compress_medium/en-eyes", kManual, kCompress);
    register_jobs("ocr/scanned-10-pages", scanned_document(), kOcr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
