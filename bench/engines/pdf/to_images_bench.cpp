// Every page of a 100-page text PDF to PNG at 150 dpi: our toImages against MuPDF's
// `mutool draw -r 150` and poppler's `pdftoppm -png -r 150`, the tools a user would
// otherwise reach for, on the same file; with the size of the files each writes.
// Run with RUVO_BIN_DIR set to the program folder.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engines/pdf/output_folder.h"
#include "engines/pdf/render/to_images.h"
#include "engines/pdf/sample_pdf.h"
#include "fs/outputs.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kPages = 100;
const ruvo::WorkDir work;

const fs::path& pdf()
{
    static const fs::path path = ruvo::bench::sample_pdf(work.path(), kPages);
    return path;
}

// Times `write` filling an empty folder; reports the pages written and their mean size.
template <typename Write> void measure(benchmark::State& state, const std::string& folder, Write&& write)
{
    const fs::path out = work.path() / folder;
    ruvo::bench::time_into_empty_folder(state, out, write);
    const double files = ruvo::bench::folder_files(out);
    state.counters["pages"] = files;
    state.counters["MB_per_page"] = static_cast<double>(ruvo::bench::folder_bytes(out)) / 1e6 / files;
}

void ruvo_to_images(benchmark::State& state)
{
    measure(state, "ruvo", [](const fs::path& out) {
        ruvo::render_pages_to_images(pdf(), out, {ruvo::PageImageFormat::png, 150}, {}, {});
    });
}

void mutool_draw(benchmark::State& state)
{
    measure(state, "mupdf", [](const fs::path& out) {
        ruvo::bench::run_program("/usr/bin/mutool",
                                 {"draw", "-q", "-r", "150", "-o", (out / "p%d.png").string(), pdf().string()});
    });
}

void poppler_pdftoppm(benchmark::State& state)
{
    measure(state, "poppler", [](const fs::path& out) {
        ruvo::bench::run_program("/usr/bin/pdftoppm", {"-png", "-r", "150", pdf().string(), (out / "p").string()});
    });
}

// Repetitions in random order (see main), so a change in the machine's load weighs on all alike.
BENCHMARK(ruvo_to_images)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(mutool_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(poppler_pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    pdf(); // made before any timing starts
    ruvo::bench::RatioReporter reporter({
        {"ruvo_to_images", "mutool_draw", "time ratio toImages / mutool draw (target <= 1.0)"},
        {"ruvo_to_images", "poppler_pdftoppm", "time ratio toImages / pdftoppm (target <= 1.0)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
