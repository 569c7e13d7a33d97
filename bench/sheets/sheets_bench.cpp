// Reading a 1,000,000-cell XLSX (numbers and shared strings) and writing it
// back, beside what a user would otherwise run: LibreOffice's headless
// conversion of the same file to CSV, and openpyxl's read-only mode.
// Run: build/release/sheets_bench   (peak memory is measured in a fresh process)

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "fs/outputs.h"
#include "platform/child_process.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "sheets/zip_package.h"

namespace fs = std::filesystem;
using namespace ruvo;

long high_water_kib();

namespace
{

constexpr int kRows = 100'000, kColumns = 10;

// The benchmark's own work folder, made once.
const fs::path& folder()
{
    static const WorkDir dir;
    return dir.path();
}

// 100,000 rows of 10 cells: five numbers and five texts drawn from 1,000 distinct strings.
void make_source(const fs::path& file)
{
    lxw_workbook* workbook = workbook_new(file.c_str()); // shared strings, as Excel writes them
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (c % 2 == 0) {
                worksheet_write_number(sheet, r, c, r * 1.25 + c, nullptr);
            } else {
                const std::string text = "item " + std::to_string((r * 7 + c) % 1000);
                worksheet_write_string(sheet, r, c, text.c_str(), nullptr);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) std::abort();
}

const fs::path& source_xlsx()
{
    static const fs::path path = [] {
        const fs::path file = folder() / "million.xlsx";
        make_source(file);
        return file;
    }();
    return path;
}

std::uint64_t uncompressed_sheet_xml()
{
    const sheets::ZipPackage package(source_xlsx());
    return package.read("xl/worksheets/sheet1.xml").size() + package.read("xl/sharedStrings.xml").size();
}

void ReadXlsx(benchmark::State& state)
{
    const fs::path& file = source_xlsx();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_sheets(file));
    state.SetItemsProcessed(state.iterations() * kRows * kColumns); // items = cells
}

void WriteXlsx(benchmark::State& state)
{
    const std::vector<Sheet> sheets = read_sheets(source_xlsx());
    const fs::path out = folder() / "written";
    for (auto _ : state) {
        fs::create_directories(out);
        write_sheets(out, sheets, "copy", SheetTarget::Xlsx);
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

ChildResult run(const fs::path& program, std::vector<std::string> args)
{
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(10);
    ChildResult result = run_child({program, std::move(args)}, options);
    if (result.exit_code != 0) std::cerr << program << " failed\n";
    return result;
}

void LibreOfficeToCsv(benchmark::State& state)
{
    const fs::path profile = folder() / "lo-profile";
    for (auto _ : state) {
        run("/usr/bin/soffice", {"-env:UserInstallation=file://" + profile.string(), "--headless", "--convert-to",
                                 "csv", "--outdir", (folder() / "lo").string(), source_xlsx().string()});
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void OpenpyxlReadOnly(benchmark::State& state)
{
    const std::string script =
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "n = sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row)\n"
        "print(n)\n";
    for (auto _ : state)
        run("/usr/bin/python3", {"-c", script, source_xlsx().string()});
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// Peak memory of one read, in a process of its own so nothing else counts.
void ReadPeakMemory(benchmark::State& state)
{
    ChildResult result;
    for (auto _ : state)
        result = run("/proc/self/exe", {"--read-peak", source_xlsx().string()});
    double peak = 0, first_read_ms = 0;
    std::sscanf(result.stdout_bytes.c_str(), "%lf %lf", &peak, &first_read_ms);
    const double xml = static_cast<double>(uncompressed_sheet_xml());
    state.counters["first_read_ms"] = first_read_ms;
    state.counters["first_read_cells_per_s"] = first_read_ms > 0 ? kRows * kColumns / (first_read_ms / 1000) : 0;
    state.counters["peak_MiB"] = peak / 1024;
    state.counters["sheet_xml_MiB"] = xml / (1024 * 1024);
    state.counters["peak_over_xml"] = peak * 1024 / xml;
}

} // namespace

// Peak resident size of this process, in KiB.
long high_water_kib()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kib;
}

namespace
{

BENCHMARK(ReadXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(LibreOfficeToCsv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(OpenpyxlReadOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        make_source(argv[2]); // the benchmark's workbook, kept for profiling
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read-peak") == 0) {
        // The resident size before reading is the program itself; only the read's growth counts.
        // (VmHWM belongs to this address space; ru_maxrss would carry the parent's peak over exec.)
        // The read's own time is printed too: a first read in a fresh process pays for
        // every page of memory it touches, which later reads in one process reuse.
        const long before = high_water_kib();
        const auto start = std::chrono::steady_clock::now();
        const auto sheets = read_sheets(argv[2]);
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%ld %.1f\n", high_water_kib() - before, took.count());
        return sheets.empty() ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
