// Every page of a 100-page text PDF to PNG at 150 dpi: our toImages against poppler's
// `pdftoppm -png -r 150`, the tool a user would otherwise reach for, on the same file.
// The PDF is made by LibreOffice (embedded fonts, as real documents have) and
// repeated to 100 pages with qpdf. Run with RUVO_BIN_DIR set to the program folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engines/pdf/render/to_images.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;

void run(const fs::path& program, std::vector<std::string> args)
{
    const ruvo::ChildResult result = ruvo::run_child({program, std::move(args)}, {});
    if (result.exit_code != 0 && !(program.filename() == "qpdf" && result.exit_code == 3)) {
        throw std::runtime_error(program.string() + " failed");
    }
}

// A 100-page PDF of running text in the work folder.
const fs::path& sample_pdf(const fs::path& work)
{
    static const fs::path pdf = [&] {
        std::ofstream text(work / "sample.txt");
        for (int line = 0; line < 700; ++line) {
            text << "Line " << line << ": The quick brown fox jumps over the lazy dog; pack my box with five dozen "
                 << "liquor jugs. Sphinx of black quartz, judge my vow. 0123456789 +-*/=()[]{}\n";
        }
        text.close();
        const fs::path profile = work / "profile";
        run("/usr/bin/soffice", {"-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
                                 "--convert-to", "pdf", "--outdir", work.string(), (work / "sample.txt").string()});
        std::vector<std::string> args{"--empty", "--pages"};
        for (int i = 0; i < 20; ++i)
            args.push_back((work / "sample.pdf").string());
        args.insert(args.end(), {"--", (work / "long.pdf").string()});
        run("/usr/bin/qpdf", args);
        const fs::path hundred = work / "hundred.pdf";
        run("/usr/bin/qpdf", {"--empty", "--pages", (work / "long.pdf").string(), "1-100", "--", hundred.string()});
        return hundred;
    }();
    return pdf;
}

const ruvo::WorkDir work;

void clear(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void ruvo_to_images(benchmark::State& state)
{
    const fs::path& pdf = sample_pdf(work.path());
    const fs::path out = work.path() / "ruvo";
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        pages = ruvo::render_pages_to_images(pdf, out, {ruvo::PageImageFormat::png, 150}, {}, {}).size();
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void poppler_pdftoppm(benchmark::State& state)
{
    const fs::path& pdf = sample_pdf(work.path());
    const fs::path out = work.path() / "poppler";
    for (auto _ : state) {
        state.PauseTiming();
        clear(out);
        state.ResumeTiming();
        run("/usr/bin/pdftoppm", {"-png", "-r", "150", pdf.string(), (out / "p").string()});
    }
}

BENCHMARK(ruvo_to_images)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(poppler_pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ruvo::bench::RatioReporter reporter("ruvo_to_images", "poppler_pdftoppm",
                                        "time ratio toImages / pdftoppm (target <= 1.0)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
