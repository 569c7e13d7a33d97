// One DOCX to PDF on a worker profile's second use (a fresh profile used once, its worker
// ended as every worker is, by killing it) against the bare `soffice --headless
// --convert-to pdf` on a finished profile (one where LibreOffice's first start is noted,
// used twice before). Both are cold starts of LibreOffice; the worker's includes its start
// and its conversion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_profile.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/program_search.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const ruvo::WorkDir work;
int next_profile = 0;

const fs::path& docx()
{
    static const fs::path path = [] {
        const fs::path source = work.path() / "letter.md";
        std::FILE* file = std::fopen(source.c_str(), "w");
        for (int i = 0; i < 20; ++i)
            std::fputs("A paragraph of the letter, with *some* words in **bold**.\n\n", file);
        std::fclose(file);
        const fs::path out = work.path() / "letter.docx";
        ruvo::run_with_limit({"/usr/bin/pandoc", {source.native(), "-o", out.native()}}, "pandoc", 60s, {});
        return out;
    }();
    return path;
}

ruvo::OfficePoolSettings pool_on(const fs::path& profile_base)
{
    return {ruvo::find_program("ruvo-office-worker"), "/usr/lib/libreoffice/program", profile_base, 1, 100, 600s};
}

void convert_on(const fs::path& profile_base, const fs::path& output)
{
    ruvo::OfficeWorkerPool pool(pool_on(profile_base));
    pool.convert(ruvo::office_conversion(docx(), output, "pdf", std::nullopt).value(), {});
    pool.stop_all();
}

void worker_second_use(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path profile = work.path() / ("fresh" + std::to_string(next_profile++));
        convert_on(profile, work.path() / "first.pdf");
        state.ResumeTiming();
        convert_on(profile, work.path() / "second.pdf");
    }
}

void soffice_finished_profile(benchmark::State& state)
{
    const std::string profile = "-env:UserInstallation=file://" + (work.path() / "bare").native();
    const ruvo::ChildCommand command{ruvo::find_soffice(std::nullopt).value(),
                                     {profile, "--headless", "--convert-to", "pdf", "--outdir",
                                      (work.path() / "bare-out").native(), docx().native()}};
    for (auto _ : state)
        ruvo::run_with_limit(command, "LibreOffice", 600s, {});
}

BENCHMARK(worker_second_use)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(soffice_finished_profile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    ::setenv("HOME", work.path().c_str(), 1);
    docx();
    // The bare profile: made by LibreOffice itself, and ended normally. soffice does not
    // note its first start on a profile either (only a shown document does): it is noted
    // beforehand, as for the program's own runs.
    const fs::path soffice = ruvo::find_soffice(std::nullopt).value();
    ruvo::prepare_libreoffice_profile(work.path() / "bare", ruvo::soffice_install_folder(soffice));
    const std::string profile = "-env:UserInstallation=file://" + (work.path() / "bare").native();
    for (int i = 0; i < 2; ++i)
        ruvo::run_with_limit({soffice,
                              {profile, "--headless", "--convert-to", "pdf", "--outdir",
                               (work.path() / "bare-out").native(), docx().native()}},
                             "LibreOffice", 600s, {});
    ruvo::bench::RatioReporter reporter("worker_second_use", "soffice_finished_profile",
                                        "DOCX to PDF, worker profile's second use / soffice (target <= 1.05)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
