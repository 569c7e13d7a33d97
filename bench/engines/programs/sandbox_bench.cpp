// What the converters' sandbox costs: the same LibreOffice runs with and without it;
// Typst bare, in a sandbox of its own per compile, and in the Typst service (one sandbox
// for the program run, what every compile does now), for a long document and for many
// small ones; Markdown to PDF (pandoc's Typst markup, then Typst) with Typst bare and in
// the service; and a pandoc conversion staged into the service's folder (what every
// conversion does now) against the same run on files already there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_profile.h"
#include "engines/programs/pandoc.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "engines/programs/typst.h"
#include "fs/outputs.h"
#include "platform/sandbox.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How Typst is run: the bare program, the program in a sandbox of its own, the service.
enum class TypstWay { Bare, SandboxedOnce, Service };

// Many small documents, as a batch of short conversions makes them.
constexpr int small_documents = 20;

// Holds the inputs of all the benchmarks and one method for each kind of run. Members are
// initialised in the order they are declared, and scratch must stay first: dir comes from it, and
// the paths below are built on dir. The runs are const and share these files, so two of them must
// not go on at once.
struct Setup {
    const ruvo::WorkDir scratch;
    const fs::path dir = scratch.path();
    fs::path soffice;
    fs::path profile = dir / "profile";
    fs::path docx;
    fs::path typst_source = dir / "typst" / "doc.typ";
    fs::path small_folder = dir / "small";
    fs::path markdown = dir / "report.md";
    fs::path staged_markdown;
    // Shared by typst_run and small_runs, so an edition number is not used twice in the program
    // run. Mutable because those methods are const. The warm-up takes 1 to 6 (two for each of the
    // three ways), so the first timed run gets 7.
    mutable int editions = 0;

    // Makes the input files, then runs each method once, so that one-time costs fall here and not
    // in a timed run. The order matters: LibreOffice makes the docx that soffice_run converts, and
    // the Markdown must be written before it is copied and converted.
    Setup()
    {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        // Both variables point into the scratch folder before the first program below is started,
        // as a child that inherits the environment gets it as it stands at its start.
        fs::create_directories(dir / "home");
        // value() throws when there is no soffice, which ends the program here, before anything is
        // timed.
        soffice = ruvo::find_soffice(std::nullopt).value();
        ruvo::prepare_libreoffice_profile(profile, ruvo::soffice_install_folder(soffice));
        // The unnamed stream is closed at the end of this statement, so the text is fully on disk
        // when LibreOffice opens it.
        std::ofstream(dir / "letter.txt") << "Dear reader,\n\nthe quarterly numbers are in. Sales went up.\n";
        ruvo::run_with_limit(
            {soffice, ruvo::soffice_args(dir / "letter.txt", dir, profile, "docx:MS Word 2007 XML", std::nullopt)},
            "LibreOffice", 600s, {});
        // LibreOffice names its result after the input: letter.txt converted into dir becomes
        // dir/letter.docx.
        docx = dir / "letter.docx";

        fs::create_directories(typst_source.parent_path());
        std::string md = "# Report\n\n";
        for (int i = 0; i < 300; ++i) {
            md += "Paragraph " + std::to_string(i) + " with *some* text and [a link](https://example.org).\n\n";
        }
        fs::create_directories(small_folder);
        std::ofstream(markdown) << md;
        staged_markdown = ruvo::ProgramService::pandoc().staging_folder() / "bench.md";
        // Without overwrite_existing, copy_file would throw if the service's folder already held a
        // bench.md.
        fs::copy_file(markdown, staged_markdown, fs::copy_options::overwrite_existing);
        // Warm everything: the profile, the fonts, the pandoc service.
        soffice_run(false);
        soffice_run(true);
        // Every way is warmed with both the long document and the small ones, so none of the three
        // enters the timed runs colder than the others.
        for (const TypstWay way : {TypstWay::Bare, TypstWay::SandboxedOnce, TypstWay::Service}) {
            typst_run(way);
            small_runs(way);
        }
        pandoc_staged();
        pandoc_in_place();
        markdown_to_pdf(false);
        markdown_to_pdf(true);
    }

    // Converts the same docx with the same profile either way, so only the sandbox differs. Each
    // side has its own output folder and finds there what its own earlier runs left, not the other
    // side's PDF.
    void soffice_run(bool sandboxed) const
    {
        const fs::path out = dir / (sandboxed ? "out-sandboxed" : "out-plain");
        if (!sandboxed) {
            ruvo::run_with_limit({soffice, ruvo::soffice_args(docx, out, profile, "pdf", std::nullopt)}, "LibreOffice",
                                 600s, {});
            return;
        }
        ruvo::SandboxView view;
        // One writable folder is enough: the profile and the output folder, which LibreOffice
        // writes to, both lie under dir.
        view.writable(dir);
        // The arguments must name the document by the path returned here, not by docx, because
        // this is the path to use inside the sandbox.
        const fs::path seen = view.input_document(docx);
        ruvo::run_with_limit(
            ruvo::sandboxed({soffice, ruvo::soffice_args(seen, out, profile, "pdf", std::nullopt)}, view),
            "LibreOffice", 600s, {});
    }

    // Runs one compile in the given way. The arguments are taken by value, so each branch can move
    // them on. Only SandboxedOnce uses root, as the folder the sandbox may write to; it has to
    // contain both the source and the PDF.
    static void typst(TypstWay way, std::vector<std::string> args, const fs::path& root)
    {
        switch (way) {
        case TypstWay::Bare:
            ruvo::run_with_limit(ruvo::program_command("typst", std::move(args)), "Typst", 600s, {});
            break;
        case TypstWay::SandboxedOnce: {
            // As every compile ran before the service: a sandbox that sees the program folder and the root.
            const ruvo::ChildCommand command = ruvo::program_command("typst", std::move(args));
            // The command is built before the view, since the view needs the path of the program
            // that was found. The view is made anew on each call, so its cost is part of every
            // compile.
            ruvo::SandboxView view;
            view.program_folder(command.program).writable(root);
            ruvo::run_with_limit(ruvo::sandboxed(command, view), "Typst", 600s, {});
            break;
        }
        case TypstWay::Service:
            ruvo::run_typst_args(std::move(args), {});
        }
    }

    // Every run compiles a document it has not seen, text changed throughout: the service's
    // compilers keep what Typst memoised, which would make a repeated document cost nothing.
    void typst_run(TypstWay way) const
    {
        // Raised before use, so that each call writes a text of its own. The number goes into the
        // heading and into all 300 paragraphs, leaving no paragraph equal to one of an earlier
        // edition.
        const std::string edition = std::to_string(++editions);
        std::string text = "= Report " + edition + "\n";
        for (int i = 0; i < 300; ++i)
            text += "Paragraph " + std::to_string(i) + " of edition " + edition + " with *some* text.\n\n";
        // The same file is overwritten each time. Building and writing the text is inside the
        // timed part, but it is equal work for all three ways.
        std::ofstream(typst_source) << text;
        const fs::path folder = typst_source.parent_path();
        typst(way, ruvo::typst_compile_args(typst_source, folder / "doc.pdf", folder), folder);
    }

    // One call compiles all 20 notes one after the other, so a timed run with SandboxedOnce pays
    // for 20 sandboxes. The notes of a call share an edition and differ in their number: note 3 of
    // edition 7 begins "= Note 3 of edition 7".
    void small_runs(TypstWay way) const
    {
        const std::string edition = std::to_string(++editions);
        for (int i = 0; i < small_documents; ++i) {
            const std::string name = "note" + std::to_string(i);
            std::ofstream(small_folder / (name + ".typ"))
                << "= Note " << i << " of edition " << edition << "\n\nA short note, number " << edition << ".\n";
            typst(
                way,
                ruvo::typst_compile_args(small_folder / (name + ".typ"), small_folder / (name + ".pdf"), small_folder),
                small_folder);
        }
    }

    // Markdown to PDF as the converter makes it without LibreOffice.
    void markdown_to_pdf(bool sandboxed) const
    {
        // A new folder for each run, so that no doc.typ or media of an earlier run is found.
        // Making it is timed on both sides.
        const ruvo::WorkDir work;
        const fs::path source = work.path() / "doc.typ";
        ruvo::pandoc_to_typst(markdown, source, work.path() / "media", "markdown", {});
        // Only the Typst step depends on the flag; the pandoc step above is the same on both sides
        // and so draws the ratio towards 1.
        typst(sandboxed ? TypstWay::Service : TypstWay::Bare,
              ruvo::typst_compile_args(source, work.path() / "doc.pdf", work.path()), work.path());
    }

    // Input and output both lie outside the service's folder, so this run includes bringing the
    // files in and out.
    void pandoc_staged() const
    {
        ruvo::run_pandoc(markdown, dir / "report.docx", "markdown", ruvo::DocFormat::docx, {});
    }

    // Same text and same formats as pandoc_staged, but it calls the service directly on files in
    // its own folder. What is left between the two times is the staging.
    void pandoc_in_place() const
    {
        const fs::path output = staged_markdown.parent_path() / "bench.docx";
        ruvo::ProgramService::pandoc().run(
            ruvo::pandoc_args(staged_markdown, output, "markdown", ruvo::DocFormat::docx), 600s, {});
    }
};

// Built on the first call and kept to the end of the program. main makes that first call;
// otherwise the first benchmark would time the whole preparation.
Setup& setup()
{
    static Setup instance;
    return instance;
}

void BM_DocxToPdf_Plain(benchmark::State& state)
{
    for (auto _ : state)
        setup().soffice_run(false);
}
void BM_DocxToPdf_Sandboxed(benchmark::State& state)
{
    for (auto _ : state)
        setup().soffice_run(true);
}
void BM_Typst_Plain(benchmark::State& state)
{
    for (auto _ : state)
        setup().typst_run(TypstWay::Bare);
}
void BM_Typst_SandboxedOnce(benchmark::State& state)
{
    for (auto _ : state)
        setup().typst_run(TypstWay::SandboxedOnce);
}
void BM_Typst_Service(benchmark::State& state)
{
    for (auto _ : state)
        setup().typst_run(TypstWay::Service);
}
void BM_TypstSmall_Plain(benchmark::State& state)
{
    for (auto _ : state)
        setup().small_runs(TypstWay::Bare);
}
void BM_TypstSmall_SandboxedOnce(benchmark::State& state)
{
    for (auto _ : state)
        setup().small_runs(TypstWay::SandboxedOnce);
}
// The time of one iteration is that of the whole batch of 20, not of one document.
void BM_TypstSmall_Service(benchmark::State& state)
{
    for (auto _ : state)
        setup().small_runs(TypstWay::Service);
}
void BM_MdToPdf_Plain(benchmark::State& state)
{
    for (auto _ : state)
        setup().markdown_to_pdf(false);
}
void BM_MdToPdf_Sandboxed(benchmark::State& state)
{
    for (auto _ : state)
        setup().markdown_to_pdf(true);
}
void BM_Pandoc_InPlace(benchmark::State& state)
{
    for (auto _ : state)
        setup().pandoc_in_place();
}
void BM_Pandoc_Staged(benchmark::State& state)
{
    for (auto _ : state)
        setup().pandoc_staged();
}

// One iteration per repetition makes every conversion a sample of its own, here ten. Real time is
// needed because the work is done in other processes, whose CPU time the benchmark's own count
// leaves out.
BENCHMARK(BM_DocxToPdf_Plain)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxToPdf_Sandboxed)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Typst_Plain)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Typst_SandboxedOnce)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Typst_Service)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
// Five repetitions of 20 documents are still 100 compiles for each way.
BENCHMARK(BM_TypstSmall_Plain)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypstSmall_SandboxedOnce)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypstSmall_Service)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdToPdf_Plain)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdToPdf_Sandboxed)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pandoc_InPlace)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pandoc_Staged)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The preparation must come before RunSpecifiedBenchmarks, so that its long first runs stay out of
// the figures.
int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    setup();
    // In each pair the first name is divided by the second: 1050 ms against 1000 ms gives 1.05.
    // The names must match the benchmark functions registered above, so renaming one means
    // changing it here too.
    ruvo::bench::RatioReporter reporter(std::vector<ruvo::bench::RatioPair>{
        {"BM_DocxToPdf_Sandboxed", "BM_DocxToPdf_Plain", "LibreOffice sandboxed / plain (target <= 1.05)"},
        {"BM_Typst_SandboxedOnce", "BM_Typst_Plain", "Typst, a sandbox per compile / plain"},
        {"BM_Typst_Service", "BM_Typst_Plain", "Typst service / plain (target <= 1.05)"},
        {"BM_TypstSmall_SandboxedOnce", "BM_TypstSmall_Plain", "20 small documents, a sandbox per compile / plain"},
        {"BM_TypstSmall_Service", "BM_TypstSmall_Plain", "20 small documents, Typst service / plain (target <= 1.05)"},
        {"BM_MdToPdf_Sandboxed", "BM_MdToPdf_Plain", "Markdown to PDF, Typst service / plain (target <= 1.05)"},
        {"BM_Pandoc_Staged", "BM_Pandoc_InPlace", "pandoc staged / in place (target <= 1.05)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
