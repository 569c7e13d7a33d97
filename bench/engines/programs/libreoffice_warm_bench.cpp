// LibreOffice kept warm: office documents to PDF through the document converter's route
// (a warm worker per slot) against the bare `soffice --headless --convert-to` a user
// would otherwise run. Every bare run is a cold start of LibreOffice on a profile that
// has been built before, which is the best a user gets from the command line.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engines/docs/docs_job.h"
#include "engines/pdf/to_office.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/program_search.h"
#include "sheets/write.h"
#include "state/prefs.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The blank line after each block is what makes pandoc see separate paragraphs: markdown(40) gives
// a heading, an opening line and 40 numbered paragraphs.
std::string markdown(int paragraphs)
{
    std::string text = "# Quarterly Report\n\nThe *harbour* numbers look fine.\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " says the same thing once more, with **feeling**.\n\n";
    return text;
}

// Shared by the warm-up and the one-worker runs. value() throws when there is no conversion for
// the pair of paths, so a run cannot go on without one.
ruvo::OfficeConversion pdf_conversion(const fs::path& input, const fs::path& output)
{
    return ruvo::office_conversion(input, output, "pdf", std::nullopt).value();
}

// Member order matters: dir is initialised from scratch, so scratch must be declared first.
// Members are destroyed in reverse, so the pool in one_worker goes before the folder that holds
// its profile.
struct Setup {
    const ruvo::WorkDir scratch;
    const fs::path dir = scratch.path();
    fs::path soffice;
    std::vector<fs::path> ten_docx;
    fs::path small_docx, odt, pptx, xlsx, pdf;
    // A batch handed to one warm worker, one document after the other.
    std::unique_ptr<ruvo::OfficeWorkerPool> one_worker;

    // The steps build on each other: the environment is set before any child process starts,
    // because children inherit it. The Markdown source then feeds the office documents, and the
    // first DOCX feeds the PDF.
    Setup()
    {
        // Our route and the bare runs get profiles of their own, away from the user's.
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        soffice = ruvo::find_soffice(std::nullopt).value();
        fs::create_directories(dir / "in");
        const fs::path source = dir / "in" / "report.md";
        {
            std::FILE* file = std::fopen(source.c_str(), "w");
            const std::string text = markdown(40); // about two pages
            std::fwrite(text.data(), 1, text.size(), file);
            // Closing flushes the buffered text to disk; pandoc opens the file by its path right
            // after this and must find all of it.
            std::fclose(file);
        }
        // Ten files with the same content but different names, so that their PDFs, named after the
        // inputs, can share one output folder.
        for (int i = 0; i < 10; ++i) {
            ten_docx.push_back(dir / "in" / ("report" + std::to_string(i) + ".docx"));
            pandoc(source, ten_docx.back());
        }
        small_docx = ten_docx.front();
        odt = dir / "in" / "letter.odt";
        pandoc(source, odt);
        pptx = dir / "in" / "slides.pptx";
        pandoc(source, pptx);
        xlsx = dir / "in" / "book.xlsx";
        std::vector<std::vector<ruvo::Cell>> rows;
        for (int r = 0; r < 200; ++r)
            rows.push_back({ruvo::Cell::text("row " + std::to_string(r)), ruvo::Cell::number(r * 1.5)});
        ruvo::write_xlsx({ruvo::Sheet{"Numbers", rows}}, xlsx);
        run_bare({small_docx}, "pdf", dir / "made");
        // soffice names its result after the input, so report0.docx, the front of ten_docx,
        // becomes report0.pdf in the --outdir folder.
        pdf = dir / "made" / "report0.pdf";

        one_worker = std::make_unique<ruvo::OfficeWorkerPool>(
            ruvo::OfficePoolSettings{ruvo::find_program("ruvo-office-worker"), "/usr/lib/libreoffice/program",
                                     dir / "one-worker", 1, 1000, 600s});
        // Warm everything before any timing: the bare profile, every slot of our route.
        run_bare({small_docx}, "pdf", dir / "bare");
        jobs_to_pdf(ten_docx, 4);
        // This pool is separate from the workers behind jobs_to_pdf, so the conversions above do
        // not warm it; it needs one of its own.
        one_worker->convert(pdf_conversion(small_docx, dir / "warm.pdf"), {});
    }

    // No formats are passed: pandoc picks reader and writer from the file extensions, so one
    // helper makes the DOCX, ODT and PPTX files.
    static void pandoc(const fs::path& from, const fs::path& to)
    {
        ruvo::run_with_limit({"/usr/bin/pandoc", {from.native(), "-o", to.native()}}, "pandoc", 60s, {});
    }

    // All inputs go to a single soffice process, so a batch pays for one start of LibreOffice
    // however many documents it holds.
    void run_bare(const std::vector<fs::path>& inputs, const std::string& target, const fs::path& out,
                  const std::string& infilter = "") const
    {
        std::vector<std::string> args = {"--headless"};
        if (!infilter.empty()) args.push_back("--infilter=" + infilter);
        args.insert(args.end(), {"--convert-to", target, "--outdir", out.native()});
        for (const fs::path& input : inputs)
            args.push_back(input.native());
        ruvo::run_with_limit({soffice, args}, "LibreOffice", 600s, {});
    }

    // The documents to PDF as the document converter's jobs do it, `parallel` at a time.
    void jobs_to_pdf(const std::vector<fs::path>& inputs, int parallel) const
    {
        // The folder and the counter are declared before the threads, which use both by reference.
        // On return the jthreads are destroyed first, and that joins them, so neither goes away
        // while a conversion still runs.
        const ruvo::WorkDir out;
        std::atomic<std::size_t> next = 0;
        std::vector<std::jthread> jobs;
        for (int j = 0; j < parallel; ++j) {
            jobs.emplace_back([&] {
                // Each next++ hands out an index once, so no document is converted twice and a
                // thread that finishes early takes the next one. With ten inputs and two threads,
                // indexes 0 to 9 are converted, then each thread draws 10 or 11 and stops.
                for (std::size_t i = next++; i < inputs.size(); i = next++) {
                    ruvo::JobContext job;
                    job.progress = [](double) {};
                    ruvo::run_doc_route(ruvo::DocRoute{ruvo::DocRouteKind::OfficeToPdf, ""}, inputs[i], out.path(),
                                        ruvo::DocFormat::pdf, soffice, job);
                }
            });
        }
    }

    // Converts strictly in turn on the calling thread. Outputs are named by input stem, so the
    // inputs need distinct stems.
    void one_worker_to_pdf(const std::vector<fs::path>& inputs) const
    {
        const ruvo::WorkDir out;
        for (const fs::path& input : inputs)
            one_worker->convert(pdf_conversion(input, out.path() / (input.stem().native() + ".pdf")), {});
    }

    void pdf_to_docx() const
    {
        const ruvo::WorkDir out;
        ruvo::pdf_to_document(soffice, pdf, out.path() / "report.docx", ruvo::DocFormat::docx, {});
    }
};

// Built on the first call and then shared by every benchmark. main makes that call before the
// runs; otherwise the first benchmark would carry the whole preparation in its time.
Setup& setup()
{
    static Setup instance;
    return instance;
}

template <int parallel> void BM_TenDocx_Jobs(benchmark::State& state)
{
    for (auto _ : state)
        setup().jobs_to_pdf(setup().ten_docx, parallel);
}

// At the job limit the program sets itself, from the processors it may use.
void BM_TenDocx_JobsDefault(benchmark::State& state)
{
    for (auto _ : state)
        setup().jobs_to_pdf(setup().ten_docx, static_cast<int>(ruvo::auto_parallel_jobs()));
}

void BM_TenDocx_OneWarmWorker(benchmark::State& state)
{
    for (auto _ : state)
        setup().one_worker_to_pdf(setup().ten_docx);
}

// The hardest baseline for the batch: the single cold start is spread over ten documents.
void BM_TenDocx_OneBareSoffice(benchmark::State& state)
{
    for (auto _ : state) {
        const ruvo::WorkDir out;
        setup().run_bare(setup().ten_docx, "pdf", out.path());
    }
}

// One document to PDF on our route (warm) and with a bare soffice (cold).
template <fs::path Setup::*input> void BM_OneToPdf_Warm(benchmark::State& state)
{
    for (auto _ : state)
        setup().jobs_to_pdf({setup().*input}, 1);
}

// The input is a pointer to member because benchmarks are registered during static initialisation,
// before a Setup exists; the field is only read once the benchmark runs.
template <fs::path Setup::*input> void BM_OneToPdf_BareSoffice(benchmark::State& state)
{
    for (auto _ : state) {
        const ruvo::WorkDir out;
        setup().run_bare({setup().*input}, "pdf", out.path());
    }
}

void BM_PdfToDocx_Route(benchmark::State& state)
{
    for (auto _ : state)
        setup().pdf_to_docx();
}

void BM_PdfToDocx_BareSoffice(benchmark::State& state)
{
    for (auto _ : state) {
        const ruvo::WorkDir out;
        // Without this import filter LibreOffice opens a PDF as a drawing, which cannot be saved
        // as DOCX; the filter loads it as a Writer document.
        setup().run_bare({setup().pdf}, "docx:MS Word 2007 XML", out.path(), "writer_pdf_import");
    }
}

// Whole runs as repetitions, in random order across all sides (see main).
#define RUVO_ONCE(bench) bench->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime()
// The explicit name replaces the one with template arguments, and must match the string in main's
// ratio table.
RUVO_ONCE(BENCHMARK(BM_TenDocx_Jobs<2>)->Name("BM_TenDocx_Jobs2"));
RUVO_ONCE(BENCHMARK(BM_TenDocx_Jobs<4>)->Name("BM_TenDocx_Jobs4"));
RUVO_ONCE(BENCHMARK(BM_TenDocx_JobsDefault));
RUVO_ONCE(BENCHMARK(BM_TenDocx_OneWarmWorker));
RUVO_ONCE(BENCHMARK(BM_TenDocx_OneBareSoffice));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_Warm<&Setup::small_docx>)->Name("BM_SmallDocx_Warm"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_BareSoffice<&Setup::small_docx>)->Name("BM_SmallDocx_BareSoffice"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_Warm<&Setup::xlsx>)->Name("BM_Xlsx_Warm"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_BareSoffice<&Setup::xlsx>)->Name("BM_Xlsx_BareSoffice"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_Warm<&Setup::pptx>)->Name("BM_Pptx_Warm"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_BareSoffice<&Setup::pptx>)->Name("BM_Pptx_BareSoffice"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_Warm<&Setup::odt>)->Name("BM_Odt_Warm"));
RUVO_ONCE(BENCHMARK(BM_OneToPdf_BareSoffice<&Setup::odt>)->Name("BM_Odt_BareSoffice"));
RUVO_ONCE(BENCHMARK(BM_PdfToDocx_Route));
RUVO_ONCE(BENCHMARK(BM_PdfToDocx_BareSoffice));

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    setup(); // every profile and worker warmed before any timing starts
    // Each entry pairs two registered names with a label for the first time over the second: 3 s
    // against 10 s is 0.3. The default job count is set against both 2 and 4, so meeting both
    // targets means it is no slower than either.
    ruvo::bench::RatioReporter reporter({
        {"BM_TenDocx_Jobs2", "BM_TenDocx_OneBareSoffice", "ten DOCX, jobs at 2 / one soffice (target <= 1.3)"},
        {"BM_TenDocx_Jobs4", "BM_TenDocx_OneBareSoffice", "ten DOCX, jobs at 4 / one soffice (target <= 1.3)"},
        {"BM_TenDocx_JobsDefault", "BM_TenDocx_Jobs2", "ten DOCX, jobs at the default / at 2 (target <= 1)"},
        {"BM_TenDocx_JobsDefault", "BM_TenDocx_Jobs4", "ten DOCX, jobs at the default / at 4 (target <= 1)"},
        {"BM_TenDocx_OneWarmWorker", "BM_TenDocx_OneBareSoffice", "ten DOCX, one warm worker / one soffice"},
        {"BM_SmallDocx_Warm", "BM_SmallDocx_BareSoffice", "small DOCX, warm / cold soffice (target <= 0.3)"},
        {"BM_Xlsx_Warm", "BM_Xlsx_BareSoffice", "XLSX, warm / cold soffice"},
        {"BM_Pptx_Warm", "BM_Pptx_BareSoffice", "PPTX, warm / cold soffice"},
        {"BM_Odt_Warm", "BM_Odt_BareSoffice", "ODT, warm / cold soffice"},
        {"BM_PdfToDocx_Route", "BM_PdfToDocx_BareSoffice", "PDF to DOCX, route / cold soffice"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The route's workers stay alive between iterations, so they are stopped only after the last
    // run. The pool in one_worker belongs to the static Setup and is destroyed at program exit.
    ruvo::stop_office_workers();
    benchmark::Shutdown();
}
