// A searchable PDF of a 10-page scanned document: our ocr operation as the job queue
// runs it (the pages shared by several ruvo-job-worker processes, each drawing its run at
// 300 dpi while single-threaded Tesseracts, one per processor in all, read the pages
// drawn; qpdf joining), and the same operation in this process with one thread drawing
// every page (as one worker did it alone), against the user's manual route on the same
// 300-dpi pages with one Tesseract thread per page (OMP_THREAD_LIMIT=1):
// `tesseract page.jpg out pdf` for each page, one after another and side by side through
// `xargs -P <processors>`, then `qpdf --empty --pages ...`. The pages are text drawn by
// ImageMagick. Busy loops run beside every route, 16 unless `--busy_loops=N` says
// otherwise, as on a machine busy with other work. Run with RUVO_BIN_DIR set to the
// program folder, from the build folder (the worker is found beside this program).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/output_folder.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "engines/pdf/run_program.h"
#include "engines/pdf/scanned_document.h"
#include "fs/outputs.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kPages = 10;

using ruvo::bench::run_program;
using ruvo::bench::time_into_empty_folder;

const ruvo::WorkDir work;

// The scanned document, and its pages drawn at 300 dpi the way the user would hand them to Tesseract.
const fs::path& scanned_document()
{
    static const fs::path pdf = [] {
        const fs::path document = ruvo::bench::write_scanned_document(work.path(), kPages);
        fs::create_directories(work.path() / "pages");
        ruvo::render_pages_jpeg(document, work.path() / "pages", 300, {}, {});
        return document;
    }();
    return pdf;
}

const nlohmann::json kOcr{{"op", "ocr"}, {"languages", {"eng"}}};

void ruvo_ocr(benchmark::State& state)
{
    const fs::path& pdf = scanned_document();
    const ruvo::JobEngine engine = ruvo::worker_engine(ruvo::JobKind::Pdf, [] { return std::size_t{1}; });
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        ruvo::JobContext context;
        context.job.id = "bench";
        context.job.tool = ruvo::JobKind::Pdf;
        context.job.inputs = {pdf.string()};
        context.job.output_dir = out.string();
        context.job.options = kOcr;
        engine.run(context);
    });
}

void ruvo_ocr_one_drawer(benchmark::State& state)
{
    const fs::path& pdf = scanned_document();
    time_into_empty_folder(state, work.path() / "ruvo-one",
                           [&](const fs::path& out) { ruvo::run_pdf_job({pdf}, out, kOcr, {}, {}); });
}

fs::path tessdata()
{
    return fs::path(std::getenv("RUVO_BIN_DIR")) / "tesseract" / "tessdata";
}

const std::vector<std::string> kOneThread{"OMP_THREAD_LIMIT=1"};

// Joins "o1.pdf" ... in page order, as the user would.
void join_by_hand(const fs::path& out)
{
    std::vector<std::string> join{"--empty", "--pages"};
    for (int page = 1; page <= kPages; ++page)
        join.push_back((out / ("o" + std::to_string(page) + ".pdf")).string());
    join.insert(join.end(), {"--", (out / "searchable.pdf").string()});
    run_program("/usr/bin/qpdf", join);
}

fs::path page_picture(int page)
{
    return work.path() / "pages" / ruvo::page_picture_name(page);
}

void tesseract_one_after_another(benchmark::State& state)
{
    scanned_document();
    time_into_empty_folder(state, work.path() / "by-hand", [&](const fs::path& out) {
        for (int page = 1; page <= kPages; ++page)
            run_program("/usr/bin/tesseract",
                        {"--tessdata-dir", tessdata().string(), page_picture(page).string(),
                         (out / ("o" + std::to_string(page))).string(), "-l", "eng", "--dpi", "300", "pdf"},
                        kOneThread);
        join_by_hand(out);
    });
}

void tesseract_side_by_side(benchmark::State& state)
{
    scanned_document();
    const fs::path list = work.path() / "pages.txt";
    {
        std::ofstream names(list);
        for (int page = 1; page <= kPages; ++page)
            names << page << "\n";
    }
    const std::string processors = std::to_string(std::max(1U, std::thread::hardware_concurrency()));
    time_into_empty_folder(state, work.path() / "by-hand", [&](const fs::path& out) {
        const std::string pages = (work.path() / "pages").string();
        const std::string script = "exec /usr/bin/tesseract --tessdata-dir '" + tessdata().string() + "' \"$(printf '" +
                                   pages + "/p%04d.jpg' \"$1\")\" '" + out.string() +
                                   "/o'\"$1\" -l eng --dpi 300 pdf 2>/dev/null";
        run_program("/usr/bin/xargs",
                    {"-a", list.string(), "-P", processors, "-I{}", "/bin/sh", "-c", script, "_", "{}"}, kOneThread);
        join_by_hand(out);
    });
}

// What the ocr operation does before any page can be recognised, and what the manual
// routes are given: the pages drawn at 300 dpi and written as JPEG.
void drawing_pages_only(benchmark::State& state)
{
    const fs::path& pdf = scanned_document();
    time_into_empty_folder(state, work.path() / "drawn",
                           [&](const fs::path& out) { ruvo::render_pages_jpeg(pdf, out, 300, {}, {}); });
}

BENCHMARK(drawing_pages_only)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ruvo_ocr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ruvo_ocr_one_drawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(tesseract_side_by_side)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(tesseract_one_after_another)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Threads that only spin, each taking a processor from whoever else wants one.
class BusyLoops
{
  public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            loops_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyLoops() { stop_ = true; }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> loops_;
};

// "--busy_loops=N" taken out of the arguments before the benchmark library reads them.
int busy_loops_argument(int& argc, char** argv)
{
    int loops = 16;
    constexpr std::string_view flag = "--busy_loops=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.data(), flag.size()) == 0)
            loops = std::atoi(argv[i] + flag.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return loops;
}

} // namespace

int main(int argc, char** argv)
{
    const int loops = busy_loops_argument(argc, argv);
    benchmark::Initialize(&argc, argv);
    scanned_document(); // drawn before the machine is made busy
    std::printf("busy loops beside every route: %d\n", loops);
    ruvo::bench::RatioReporter reporter(
        {{"ruvo_ocr", "tesseract_side_by_side", "time ratio ocr / tesseract side by side + qpdf (target <= 1.3)"},
         {"ruvo_ocr_one_drawer", "tesseract_side_by_side",
          "time ratio ocr drawn on one thread / tesseract side by side + qpdf"},
         {"ruvo_ocr", "tesseract_one_after_another", "time ratio ocr / tesseract one after another + qpdf"}});
    {
        const BusyLoops busy(loops);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
}
