#pragma once
// Benchmarks whose repetitions run in random order, so that a change in the machine's
// load weighs on every side alike.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace ruvo::bench
{

// benchmark::Initialize with random interleaving switched on (the command line may still
// switch it off).
inline void initialize_interleaved(int argc, char** argv)
{
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

} // namespace ruvo::bench
