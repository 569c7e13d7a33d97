// The work of PDF and picture jobs in this process (as it ran before ruvo-job-worker)
// against the same jobs through the worker engine the queue binds: every page of a
// 100-page text PDF to PNG at 150 dpi as one job, and 50 photos (2400 × 1600 JPEG)
// made at most 1200 pixels wide as WebP at quality 80, one job per photo as the queue
// makes them; beside `mutool draw -r 150` and `vipsthumbnail` on the same files. And the
// page editor's thumbnails of a 3-page PDF read in this process against a short-lived
// worker per call, as the program reads them.
// Run with RUVO_BIN_DIR set to the program folder, from the build folder (the worker is
// found beside this program).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/output_folder.h"
#include "engines/pdf/pdf_readings.h"
#include "engines/pdf/run_program.h"
#include "engines/pdf/sample_pdf.h"
#include "fs/outputs.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kPages = 100;
constexpr int kPhotos = 50;
const ruvo::WorkDir work;

const fs::path& pdf()
{
    static const fs::path path = ruvo::bench::sample_pdf(work.path(), kPages);
    return path;
}

const std::vector<fs::path>& photos()
{
    static const std::vector<fs::path> paths = [] {
        const fs::path folder = work.path() / "photos";
        fs::create_directories(folder);
        const fs::path first = folder / "photo-0.jpg";
        ruvo::bench::run_program("/usr/bin/convert",
                                 {"-size", "2400x1600", "-seed", "3", "plasma:", "-quality", "90", first.string()});
        std::vector<fs::path> all{first};
        for (int i = 1; i < kPhotos; ++i) {
            all.push_back(folder / ("photo-" + std::to_string(i) + ".jpg"));
            fs::copy_file(first, all.back());
        }
        return all;
    }();
    return paths;
}

const json kToImages = {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}};
const json kResize = {{"format", "webp"}, {"quality", 80}, {"resize", {{"mode", "max"}, {"width", 1200}}}};

void run_job(const ruvo::JobEngine& engine, ruvo::JobKind kind, const std::vector<fs::path>& inputs,
             const fs::path& out, const json& options)
{
    ruvo::JobContext context;
    context.job.id = "bench";
    context.job.tool = kind;
    for (const fs::path& input : inputs)
        context.job.inputs.push_back(input.string());
    context.job.output_dir = out.string();
    context.job.options = options;
    context.progress = [](double) {};
    engine.run(context);
}

ruvo::JobEngine engine_for(bool in_worker, ruvo::JobKind kind)
{
    return in_worker ? ruvo::worker_engine(kind, [] { return std::size_t{1}; }) : ruvo::in_process_engine(kind);
}

template <typename Write> void measure(benchmark::State& state, const std::string& folder, Write&& write)
{
    const fs::path out = work.path() / folder;
    ruvo::bench::time_into_empty_folder(state, out, write);
    state.counters["files"] = ruvo::bench::folder_files(out);
}

void to_images(benchmark::State& state, bool in_worker)
{
    const ruvo::JobEngine engine = engine_for(in_worker, ruvo::JobKind::Pdf);
    measure(state, in_worker ? "pages-worker" : "pages-here",
            [&](const fs::path& out) { run_job(engine, ruvo::JobKind::Pdf, {pdf()}, out, kToImages); });
}
void to_images_in_process(benchmark::State& state)
{
    to_images(state, false);
}
void to_images_in_worker(benchmark::State& state)
{
    to_images(state, true);
}

// A presentation and a PDF/A copy of the 100 pages: drawn here on one thread, as one
// worker drew them all, against drawn by several workers at once and joined.
void whole_pdf(benchmark::State& state, const std::string& op, bool in_worker)
{
    const ruvo::JobEngine engine = engine_for(in_worker, ruvo::JobKind::Pdf);
    measure(state, op + (in_worker ? "-workers" : "-here"), [&](const fs::path& out) {
        run_job(engine, ruvo::JobKind::Pdf, {pdf()}, out, {{"op", op}});
    });
}
void to_slides_on_one_thread(benchmark::State& state)
{
    whole_pdf(state, "toSlides", false);
}
void to_slides_in_workers(benchmark::State& state)
{
    whole_pdf(state, "toSlides", true);
}
void to_pdfa_on_one_thread(benchmark::State& state)
{
    whole_pdf(state, "toPdfa", false);
}
void to_pdfa_in_workers(benchmark::State& state)
{
    whole_pdf(state, "toPdfa", true);
}

void mutool_draw(benchmark::State& state)
{
    measure(state, "pages-mupdf", [](const fs::path& out) {
        ruvo::bench::run_program("/usr/bin/mutool",
                                 {"draw", "-q", "-r", "150", "-o", (out / "p%d.png").string(), pdf().string()});
    });
}

void resize(benchmark::State& state, bool in_worker)
{
    const ruvo::JobEngine engine = engine_for(in_worker, ruvo::JobKind::Image);
    measure(state, in_worker ? "photos-worker" : "photos-here", [&](const fs::path& out) {
        for (const fs::path& photo : photos())
            run_job(engine, ruvo::JobKind::Image, {photo}, out, kResize);
    });
}
void resize_in_process(benchmark::State& state)
{
    resize(state, false);
}
void resize_in_worker(benchmark::State& state)
{
    resize(state, true);
}

void vips_thumbnail(benchmark::State& state)
{
    measure(state, "photos-vips", [](const fs::path& out) {
        std::vector<std::string> args{"-s", "1200x", "-o", (out / "%s.webp[Q=80]").string()};
        for (const fs::path& photo : photos())
            args.push_back(photo.string());
        ruvo::bench::run_program("/usr/bin/vipsthumbnail", args);
    });
}

void thumbnails(benchmark::State& state, bool in_worker)
{
    const fs::path three = ruvo::bench::sample_pdf(work.path(), 3);
    ruvo::set_reading_runner(in_worker ? ruvo::pdf_readings_in_workers([] { return std::size_t{1}; }) : nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(ruvo::read_thumbnails(three, 140));
    ruvo::set_reading_runner(nullptr);
}
void thumbnails_in_process(benchmark::State& state)
{
    thumbnails(state, false);
}
void thumbnails_in_worker(benchmark::State& state)
{
    thumbnails(state, true);
}

// Repetitions in random order (see main), so a change in the machine's load weighs on all alike.
#define RUVO_JOB_BENCH(name)                                                                                           \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
RUVO_JOB_BENCH(to_images_in_process);
RUVO_JOB_BENCH(to_images_in_worker);
RUVO_JOB_BENCH(mutool_draw);
RUVO_JOB_BENCH(to_slides_on_one_thread);
RUVO_JOB_BENCH(to_slides_in_workers);
RUVO_JOB_BENCH(to_pdfa_on_one_thread);
RUVO_JOB_BENCH(to_pdfa_in_workers);
RUVO_JOB_BENCH(resize_in_process);
RUVO_JOB_BENCH(resize_in_worker);
RUVO_JOB_BENCH(vips_thumbnail);
BENCHMARK(thumbnails_in_process)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(thumbnails_in_worker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    pdf(); // made before any timing starts
    photos();
    ruvo::bench::RatioReporter reporter({
        {"to_images_in_worker", "to_images_in_process", "time ratio toImages worker / in process (target <= 1.05)"},
        {"resize_in_worker", "resize_in_process", "time ratio 50 resizes worker / in process (target <= 1.05)"},
        {"to_images_in_worker", "mutool_draw", "time ratio toImages worker / mutool draw"},
        {"resize_in_worker", "vips_thumbnail", "time ratio 50 resizes worker / vipsthumbnail"},
        {"to_slides_in_workers", "to_slides_on_one_thread", "time ratio toSlides workers / one thread"},
        {"to_pdfa_in_workers", "to_pdfa_on_one_thread", "time ratio toPdfa workers / one thread"},
        {"thumbnails_in_worker", "thumbnails_in_process", "time ratio thumbnails of 3 pages worker / in process"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
