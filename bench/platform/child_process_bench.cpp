// The cost of running a program through the runner (pipes drained, process group,
// stop and time-out watch) against a bare posix_spawn + waitpid of the same program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/child_process.h"

extern char** environ;

namespace
{

constexpr const char* program = "/bin/true";

void bare_posix_spawn(benchmark::State& state)
{
    char* argv[] = {const_cast<char*>(program), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void through_the_runner(benchmark::State& state)
{
    const ruvo::ChildCommand command{program, {}};
    ruvo::ChildRunOptions options;
    options.time_limit = std::chrono::seconds(600);
    for (auto _ : state) {
        auto result = ruvo::run_child(command, options);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(bare_posix_spawn)->UseRealTime()->MinTime(2.0);
BENCHMARK(through_the_runner)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
