// The cost of the pandoc and typst launchers per conversion, beside the fastest
// program that gives the same output: Debian's pandoc 2.17 for a Markdown to DOCX run
// (it has no Typst writer and no --embed-resources), for documents of 40, 300 and 4,000
// paragraphs, through the pandoc service (warm: pandoc.wasm compiled once per program
// run, as the engines run it) and through the `pandoc` command (cold: Node started and
// pandoc.wasm compiled for the one run); and the native Typst 0.10 for the
// sheet source when RUVO_BENCH_TYPST010 names it (it cannot read pandoc 3's Typst markup
// and has no PDF/A). Node's bare start is the floor under every launcher.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engines/programs/pandoc.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/typst.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "platform/folders.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Markdown report: a heading and `paragraphs` short paragraphs.
std::string report(int paragraphs)
{
    std::string text = "# Quarterly Report\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " says *something* useful.\n\n";
    return text;
}

struct Setup {
    const ruvo::WorkDir scratch;
    const fs::path dir = scratch.path();
    fs::path markdown;
    std::vector<fs::path> sized; // 300 and 4,000 paragraphs
    fs::path programs;

    Setup()
    {
        if (const char* bin = std::getenv("RUVO_BIN_DIR")) {
            programs = bin;
        } else {
            programs = ruvo::executable_path()->parent_path().parent_path() / "programs"; // build/<preset>/..
            ::setenv("RUVO_BIN_DIR", programs.c_str(), 1);
        }
        markdown = dir / "report.md";
        ruvo::write_text_file(markdown, report(40) + "| Region | Total |\n|---|---|\n| North | 42 |\n| South | 17 |\n");
        for (const int paragraphs : {300, 4000}) {
            sized.push_back(dir / ("p" + std::to_string(paragraphs) + ".md"));
            ruvo::write_text_file(sized.back(), report(paragraphs));
        }
        std::vector<ruvo::TypstTable> sheets = {{"Q1", {}}, {"Q2", {}}};
        for (ruvo::TypstTable& sheet : sheets) {
            for (int r = 0; r < 200; ++r)
                sheet.rows.push_back({std::string("Row ").append(std::to_string(r)), std::to_string(r * 7), "x"});
        }
        ruvo::write_text_file(dir / "sheet.typ", ruvo::sheets_to_typst(sheets));
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void run(const fs::path& program, std::vector<std::string> args)
{
    ruvo::run_with_limit({program, std::move(args)}, "bench", 600s, {});
}

void BM_NodeStart(benchmark::State& state)
{
    for (auto _ : state)
        run(setup().programs / "node" / "bin" / "node", {"-e", "0"});
}

// The document for a range argument: 0 the 40-paragraph report, 1 and 2 the sized ones.
const fs::path& document(const benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    return index == 0 ? setup().markdown : setup().sized.at(index - 1);
}

void label(benchmark::State& state)
{
    state.SetLabel(document(state).filename().native());
}

void BM_MdToDocx_PandocService(benchmark::State& state)
{
    label(state);
    // The first conversion starts the service and compiles pandoc.wasm: not counted.
    ruvo::run_pandoc(setup().markdown, setup().dir / "warm.docx", "markdown", ruvo::DocFormat::docx, {});
    for (auto _ : state)
        ruvo::run_pandoc(document(state), setup().dir / "l.docx", "markdown", ruvo::DocFormat::docx, {});
}

void BM_MdToDocx_PandocCommandCold(benchmark::State& state)
{
    label(state);
    const auto args = ruvo::pandoc_args(document(state), setup().dir / "c.docx", "markdown", ruvo::DocFormat::docx);
    for (auto _ : state)
        run(setup().programs / "pandoc", args);
}

void BM_MdToDocx_DebianPandoc217(benchmark::State& state)
{
    label(state);
    auto args = ruvo::pandoc_args(document(state), setup().dir / "d.docx", "markdown", ruvo::DocFormat::docx);
    // 2.17's sandbox also shuts out its own data files, so it cannot make a DOCX with it.
    std::erase(args, "--sandbox");
    for (auto _ : state)
        run("/usr/bin/pandoc", args);
}

// The launcher's Node options: index into this table.
const std::vector<std::vector<std::string>> node_options = {
    {},
    {"--liftoff-only"},
    {"--wasm-lazy-compilation"},
    {"--liftoff-only", "--wasm-lazy-compilation"},
};

void BM_MdToDocx_PandocNodeOptions(benchmark::State& state)
{
    std::vector<std::string> args = node_options.at(static_cast<std::size_t>(state.range(0)));
    args.insert(args.begin(), "--no-warnings");
    args.push_back((setup().programs / "launchers" / "pandoc.mjs").native());
    for (std::string& arg :
         ruvo::pandoc_args(setup().markdown, setup().dir / "o.docx", "markdown", ruvo::DocFormat::docx)) {
        args.push_back(std::move(arg));
    }
    std::string label;
    for (const std::string& option : node_options.at(static_cast<std::size_t>(state.range(0))))
        label += option + " ";
    state.SetLabel(label.empty() ? "(none)" : label);
    for (auto _ : state)
        run(setup().programs / "node" / "bin" / "node", args);
}

void BM_MdToTypst_PandocLauncher(benchmark::State& state)
{
    for (auto _ : state) {
        ruvo::pandoc_to_typst(setup().markdown, setup().dir / "doc.typ", setup().dir / "media", "markdown", {});
    }
}

void BM_SheetToPdf_TypstLauncher(benchmark::State& state)
{
    for (auto _ : state)
        ruvo::run_typst(setup().dir, setup().dir / "sheet.typ", setup().dir / "l.pdf", {});
}

void BM_SheetToPdf_NativeTypst010(benchmark::State& state)
{
    const char* native = std::getenv("RUVO_BENCH_TYPST010");
    if (native == nullptr) {
        state.SkipWithError("set RUVO_BENCH_TYPST010 to a typst 0.10 program to compare");
        return;
    }
    for (auto _ : state)
        run(native, ruvo::typst_compile_args(setup().dir / "sheet.typ", setup().dir / "n.pdf", setup().dir));
}

constexpr int runs = 5;
BENCHMARK(BM_NodeStart)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdToDocx_DebianPandoc217)
    ->DenseRange(0, 2)
    ->Iterations(runs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MdToDocx_PandocService)->DenseRange(0, 2)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdToDocx_PandocCommandCold)
    ->DenseRange(0, 2)
    ->Iterations(runs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MdToDocx_PandocNodeOptions)
    ->DenseRange(0, 3)
    ->Iterations(runs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MdToTypst_PandocLauncher)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SheetToPdf_NativeTypst010)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SheetToPdf_TypstLauncher)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
