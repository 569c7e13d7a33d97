// DOCX to PDF through the engine (lock, private profile, work folder, copy of the result)
// against the bare `soffice --headless --convert-to pdf` of the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/programs/libreoffice.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "support/interleaved.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Setup {
    const ruvo::WorkDir scratch;
    const fs::path dir = scratch.path();
    fs::path soffice;
    fs::path docx;

    Setup()
    {
        // Both runs get profiles of their own, away from the user's.
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        soffice = ruvo::find_soffice(std::nullopt).value();
        std::ofstream(dir / "letter.txt") << "Dear reader,\n\nthe quarterly numbers are in. Sales went up.\n";
        run_bare(dir / "letter.txt", "docx:MS Word 2007 XML");
        docx = dir / "letter.docx";
        // Warm both profiles: the first run of a fresh profile builds it.
        convert_with_engine();
        run_bare(docx, "pdf");
    }

    void run_bare(const fs::path& input, const std::string& target) const
    {
        ruvo::run_with_limit(
            {soffice, {"--headless", "--convert-to", target, "--outdir", dir.native(), input.native()}}, "LibreOffice",
            600s, {});
    }

    void convert_with_engine() const
    {
        ruvo::TempFile temp = ruvo::new_temp_output(dir);
        const ruvo::WorkDir work;
        ruvo::libreoffice_to_pdf(soffice, docx, temp.path(), work.path(), {});
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void BM_DocxToPdf_Engine(benchmark::State& state)
{
    for (auto _ : state)
        setup().convert_with_engine();
}

void BM_DocxToPdf_BareSoffice(benchmark::State& state)
{
    for (auto _ : state)
        setup().run_bare(setup().docx, "pdf");
}

// Single conversions as repetitions, run in random order across both sides (see main),
// so a change in the machine's load weighs on both alike; the medians compare.
BENCHMARK(BM_DocxToPdf_BareSoffice)->Iterations(1)->Repetitions(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxToPdf_Engine)->Iterations(1)->Repetitions(12)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    setup(); // both profiles warmed before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
