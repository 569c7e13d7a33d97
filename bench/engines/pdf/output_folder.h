#pragma once
// The folder a page benchmark writes its files into: emptied before every timed run,
// then counted and weighed.

#include <cstdint>
#include <filesystem>
#include <iterator>

#include <benchmark/benchmark.h>

namespace ruvo::bench
{

// The sizes of the files in a folder, added up.
inline std::uintmax_t folder_bytes(const std::filesystem::path& folder)
{
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        total += entry.file_size();
    return total;
}

// Empties the folder (making it when missing).
inline void clear_folder(const std::filesystem::path& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

// The number of files in a folder.
inline double folder_files(const std::filesystem::path& folder)
{
    return static_cast<double>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Times `write` filling the folder, which is emptied outside the timing before each run.
template <typename Write>
void time_into_empty_folder(benchmark::State& state, const std::filesystem::path& folder, Write&& write)
{
    for (auto _ : state) {
        state.PauseTiming();
        clear_folder(folder);
        state.ResumeTiming();
        write(folder);
    }
}

} // namespace ruvo::bench
