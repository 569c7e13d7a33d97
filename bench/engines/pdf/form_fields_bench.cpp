// The form-filling screen's listing of forms of 9,000, 20,000 and 40,000 text fields (100
// to a page, each field on the form's top level), read as the program reads them: a
// short-lived ruvo-job-worker per listing. Beside `qpdf --json --json-key=acroform`, the
// plain tool's listing of the same form's fields.
// Run with RUVO_BIN_DIR set to the program folder, from the build folder (the worker is
// found beside this program).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/pdf_readings.h"
#include "engines/pdf/run_program.h"
#include "engines/programs/job_worker.h"
#include "fs/outputs.h"
#include "support/pdf_form_fixture.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kFieldsPerPage = 100;
const ruvo::WorkDir work;

const fs::path& form(int fields)
{
    static std::map<int, fs::path> made;
    const auto found = made.find(fields);
    if (found != made.end()) return found->second;
    const fs::path path = work.path() / ("form-" + std::to_string(fields) + ".pdf");
    std::ofstream(path, std::ios::binary) << ruvo::testing::many_fields_pdf(fields / kFieldsPerPage, kFieldsPerPage);
    return made.emplace(fields, path).first->second;
}

void ruvo_form_fields(benchmark::State& state)
{
    const fs::path& pdf = form(static_cast<int>(state.range(0)));
    std::size_t listed = 0;
    for (auto _ : state)
        listed = ruvo::read_form_fields(pdf).size();
    state.counters["fields"] = static_cast<double>(listed);
}

void qpdf_acroform(benchmark::State& state)
{
    const fs::path& pdf = form(static_cast<int>(state.range(0)));
    for (auto _ : state)
        ruvo::bench::run_program("/usr/bin/qpdf", {"--json", "--json-key=acroform", pdf.string()});
}

// Each size listed three times, timed whole.
void form_sizes(benchmark::internal::Benchmark* bench)
{
    for (const int fields : {9'000, 20'000, 40'000})
        bench->Arg(fields);
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}
BENCHMARK(ruvo_form_fields)->Apply(form_sizes);
BENCHMARK(qpdf_acroform)->Apply(form_sizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const int fields : {9'000, 20'000, 40'000})
        form(fields); // made before any timing starts
    ruvo::set_reading_runner(ruvo::pdf_readings_in_workers([] { return std::size_t{1}; }));
    benchmark::RunSpecifiedBenchmarks();
    ruvo::set_reading_runner(nullptr);
    benchmark::Shutdown();
}
