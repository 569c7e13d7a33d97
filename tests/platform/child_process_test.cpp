#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/error.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
using testing::ScratchDir;

ChildCommand shell(const std::string& script)
{
    return {"/bin/sh", {"-c", script}};
}

TEST(RunChild, DrainsHugeOutputOnBothPipesAndRepairsBadText)
{
    ChildRunOptions options;
    options.time_limit = testing::kJobLimit;
    const auto result = run_child(shell("head -c 52428800 /dev/zero & yes 'error line' | head -c 10000000 >&2; wait; "
                                        "printf '\\nbad \\377\\376\\n' >&2"),
                                  options);
    EXPECT_EQ(result.end, ChildEnd::Exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_bytes.size(), 52428800u);
    ASSERT_FALSE(result.stderr_tail.empty());
    EXPECT_LE(result.stderr_tail.size(), ChildRunOptions{}.stderr_lines_kept);
    EXPECT_EQ(result.stderr_tail.back(), "bad \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(RunChild, StreamsStdoutWhenAskedInsteadOfCollectingIt)
{
    std::size_t streamed = 0;
    ChildRunOptions options;
    options.on_stdout = [&](std::string_view chunk) { streamed += chunk.size(); };
    const auto result = run_child(shell("head -c 1000000 /dev/zero"), options);
    EXPECT_EQ(streamed, 1000000u);
    EXPECT_TRUE(result.stdout_bytes.empty());
}

TEST(RunChild, ReportsExitCodesAndSignalsAndGivesNoInput)
{
    EXPECT_EQ(run_child(shell("exit 3"), {}).exit_code, 3);
    EXPECT_EQ(run_child(shell("kill -9 $$"), {}).exit_code, 128 + 9);
    const auto result = run_child({"/bin/cat", {}}, {}); // would wait forever on a terminal
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.stdout_bytes.empty());
}

TEST(RunChild, GivesTheChildItsOwnVariablesOnTopOfOurs)
{
    const testing::ScopedEnv ours("RUVO_CHILD_KEPT", "kept");
    const testing::ScopedEnv replaced("RUVO_CHILD_SET", "ours");
    ChildCommand command = shell("printf '%s,%s,%s' \"$RUVO_CHILD_KEPT\" \"$RUVO_CHILD_SET\" \"$RUVO_CHILD_NEW\"");
    command.environment = {"RUVO_CHILD_SET=theirs", "RUVO_CHILD_NEW=a=b"};
    EXPECT_EQ(run_child(command, {}).stdout_bytes, "kept,theirs,a=b");
    EXPECT_STREQ(std::getenv("RUVO_CHILD_SET"), "ours"); // ours is untouched
}

// The child and the programs it starts get the data limit given, which an allocation
// past it meets; without one the child has ours.
TEST(RunChild, HoldsTheChildAndWhatItStartsToTheDataLimitGiven)
{
    ChildRunOptions limited;
    limited.data_limit = std::uint64_t{300} << 20;
    // From the child's first instruction on: a limit set once it has started can come
    // after a quick shell has already read it.
    for (int run = 0; run < 20; ++run)
        EXPECT_EQ(run_child(shell("ulimit -d; sh -c 'ulimit -d'"), limited).stdout_bytes, "307200\n307200\n");
    // Python asks for 400 MB at once and is refused it.
    const ChildResult refused =
        run_child({"/usr/bin/python3", {"-c", "b = bytearray(400 * 1024 * 1024); print('allocated')"}}, limited);
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_EQ(refused.stdout_bytes, "");
    EXPECT_NE(refused.stderr_tail.back().find("MemoryError"), std::string::npos);

    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_DATA, &own), 0);
    const std::string ours = own.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(own.rlim_cur / 1024);
    EXPECT_EQ(run_child(shell("ulimit -d"), {}).stdout_bytes, ours + "\n");
}

TEST(RunChild, AProgramThatCannotStartIsAnOsError)
{
    ChildRunOptions limited;
    limited.data_limit = std::uint64_t{300} << 20;
    for (const ChildRunOptions& options : {ChildRunOptions{}, limited}) {
        try {
            run_child({"/no/such/program", {}}, options);
            ADD_FAILURE() << "no error";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Io);
            EXPECT_EQ(error.os_code(), 2);
        }
    }
}

TEST(RunChild, ATimeOutKillsTheChildAndEverythingItStarted)
{
    ScratchDir dir;
    const auto pid_file = dir / "grandchild.pid";
    ChildRunOptions options;
    // Long enough for a shell to start on a busy machine, far shorter than the sleep.
    options.time_limit = 3s;
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_child(shell("sleep 600 & echo $! > '" + pid_file.string() + "'; wait"), options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kEventLimit);
    EXPECT_EQ(result.end, ChildEnd::TimedOut);
    const auto grandchild = testing::read_pid_file(pid_file);
    ASSERT_TRUE(grandchild);
    EXPECT_TRUE(testing::process_ends_soon(*grandchild));
}

TEST(RunChild, AStopRequestKillsTheChildAndEverythingItStarted)
{
    ScratchDir dir;
    const auto pid_file = dir / "grandchild.pid";
    std::stop_source stop;
    // Stops once the grandchild runs, however long the shell takes to start it.
    std::jthread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + testing::kEventLimit;
        while (!testing::read_pid_file(pid_file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    ChildRunOptions options;
    options.stop = stop.get_token();
    const auto result = run_child(shell("sleep 600 & echo $! > '" + pid_file.string() + "'; wait"), options);
    EXPECT_EQ(result.end, ChildEnd::Stopped);
    const auto grandchild = testing::read_pid_file(pid_file);
    ASSERT_TRUE(grandchild);
    EXPECT_TRUE(testing::process_ends_soon(*grandchild));
}

// What the child wrote before the stop is still handed on, even when it was not yet
// read: a worker names there the files its parent must remove.
TEST(RunChild, AStoppedChildIsHeardOut)
{
    ScratchDir dir;
    const auto go = dir / "go";
    const auto written = dir / "written";
    std::stop_source stop;
    std::string heard;
    ChildRunOptions options;
    options.stop = stop.get_token();
    // The first line lets the child write its second, which then waits unread in the pipe
    // while the stop is asked for.
    options.on_stdout = [&](std::string_view chunk) {
        heard += chunk;
        if (heard != "one\n") return;
        std::ofstream(go.string()) << "";
        const auto deadline = std::chrono::steady_clock::now() + testing::kEventLimit;
        while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    };
    const auto result =
        run_child(shell("echo one; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; echo two; " + "touch '" +
                        written.string() + "'; sleep 600"),
                  options);
    EXPECT_EQ(result.end, ChildEnd::Stopped);
    EXPECT_EQ(heard, "one\ntwo\n");
}

TEST(RunChild, ABackgroundProcessLeftBehindDoesNotHoldTheRunOpen)
{
    ScratchDir dir;
    const auto pid_file = dir / "left.pid";
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_child(shell("sleep 30 & echo $! > '" + pid_file.string() + "'; echo done"), {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(result.stdout_bytes, "done\n");
    const auto left = testing::read_pid_file(pid_file);
    ASSERT_TRUE(left);
    EXPECT_TRUE(testing::process_ends_soon(*left));
}

} // namespace
} // namespace ruvo
