#pragma once
// What the PDF compression benchmarks share: the folder their documents are written to,
// Ghostscript's "/ebook" preset they are measured against, and the timed run that
// reports the sizes before and after.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fs/outputs.h"

namespace ruvo::bench
{

// A work folder of the program's own, made on first use.
inline std::filesystem::path corpus_dir()
{
    static const WorkDir dir;
    return dir.path();
}

// Ghostscript's arguments for writing `in` again as `out` with the "/ebook" preset.
inline std::vector<std::string> gs_ebook_args(const std::filesystem::path& in, const std::filesystem::path& out)
{
    return {"-q",
            "-dNOPAUSE",
            "-dBATCH",
            "-dSAFER",
            "-sDEVICE=pdfwrite",
            "-dPDFSETTINGS=/ebook",
            "-sOutputFile=" + out.native(),
            in.native()};
}

// Times `compress` writing "out.pdf" in the work folder from the document, and reports
// both sizes and their ratio. Gives the size of the output in bytes.
template <typename Compress>
double time_compression(benchmark::State& state, const std::filesystem::path& document, Compress&& compress)
{
    const std::filesystem::path out = corpus_dir() / "out.pdf";
    for (auto _ : state) {
        std::filesystem::remove(out);
        compress(document, out);
    }
    const double input = static_cast<double>(std::filesystem::file_size(document));
    const double output = static_cast<double>(std::filesystem::file_size(out));
    state.counters["in_KiB"] = input / 1024;
    state.counters["out_KiB"] = output / 1024;
    state.counters["ratio"] = output / input;
    return output;
}

} // namespace ruvo::bench
