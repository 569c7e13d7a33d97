// compress with `dpi` 150 (pictures shrunk through PDFium and put in place by qpdf at medium) against
// Ghostscript's "/ebook" preset, which also brings pictures down to 150 DPI. The
// documents are made at start by real tools: ImageMagick draws photo-like pictures and
// Typst places them four inches wide on letter pages, once as PNG (stored with Flate)
// and once as JPEG. Run with RUVO_BIN_DIR set to the program folder (PDFium, Typst).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/pdf/compress/shrink_pictures.h"
#include "engines/pdf/compress_runs.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"
#include "platform/child_process.h"

namespace
{

namespace fs = std::filesystem;
using ruvo::bench::corpus_dir;

void run(const std::string& program, std::vector<std::string> args)
{
    const auto result = ruvo::run_child({program, std::move(args)}, {});
    if (result.exit_code != 0 && result.exit_code != 3) throw std::runtime_error(program + " failed");
}

// Three pages, each a 2400 × 1600 picture shown 4 in wide (600 DPI) under a heading.
fs::path make_document(const std::string& name, const std::string& extension)
{
    const fs::path dir = corpus_dir();
    std::ofstream source(dir / (name + ".typ"));
    source << "#set page(paper: \"us-letter\")\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string picture = name + std::to_string(i) + "." + extension;
        run("/usr/bin/convert", {"-seed", std::to_string(i), "-size", "2400x1600", "plasma:fractal", "-blur", "0x2",
                                 (dir / picture).native()});
        source << "= Figure " << i << "\n#image(\"" << picture << "\", width: 4in)\n#pagebreak(weak: true)\n";
    }
    source.close();
    const char* programs = std::getenv("RUVO_BIN_DIR");
    if (programs == nullptr) throw std::runtime_error("set RUVO_BIN_DIR to the program folder");
    const fs::path pdf = dir / (name + ".pdf");
    run((fs::path(programs) / "typst").native(), {"compile", (dir / (name + ".typ")).native(), pdf.native()});
    return pdf;
}

void ours(const fs::path& in, const fs::path& out)
{
    const ruvo::WorkDir work;
    const auto prepared = ruvo::prepare_compression(in, {65, 150}, work.path(), {});
    ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::Medium, out, prepared), {});
}

void gs_ebook(const fs::path& in, const fs::path& out)
{
    run("/usr/bin/gs", ruvo::bench::gs_ebook_args(in, out));
}

void compress_bench(benchmark::State& state, const fs::path& document,
                    void (*compress)(const fs::path&, const fs::path&))
{
    ruvo::bench::time_compression(state, document, compress);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    static const std::vector<std::pair<std::string, fs::path>> documents{
        {"photos-png", make_document("png", "png")},
        {"photos-jpeg", make_document("jpeg", "jpg")},
    };
    for (const auto& [name, path] : documents) {
        benchmark::RegisterBenchmark(("compress-dpi150/" + name + "/ours").c_str(), compress_bench, path, &ours)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("compress-dpi150/" + name + "/gs-ebook").c_str(), compress_bench, path, &gs_ebook)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(corpus_dir(), ignored);
    return 0;
}
