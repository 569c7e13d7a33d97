#include "crash/crash_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace ruvo {
namespace {

using testing::ScratchDir;

// The hook is process-wide, so each crash happens in a child of the test.
// Answers the child's wait status.
int crash_in_child(const std::filesystem::path& folder, const std::function<void()>& crash)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("USER", "alice7", 1);
        install_panic_hook(folder);
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

__attribute__((noinline, no_sanitize_undefined)) void write_through_null()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

volatile bool keep_recursing = true;

__attribute__((noinline)) int recurse_forever(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!keep_recursing) return 0;
    return recurse_forever(depth + 1) + frame[0];
}

void throw_on_a_thread()
{
    std::thread([] {
        throw std::runtime_error("cannot open /home/alice7/tax.pdf for alice7@example.com as alice7");
    }).join();
}

// "dddddddd-dddddd.ddd.txt"
bool is_crash_file_name(const std::string& name)
{
    const std::string shape = "dddddddd-dddddd.ddd.txt";
    if (name.size() != shape.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
    }
    return true;
}

TEST(CrashFiles, EachFatalErrorLeavesOneScrubbedFile)
{
    struct Case {
        const char* name;
        std::function<void()> crash;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"null dereference", write_through_null, "panic at signal 11 (SIGSEGV): invalid memory access"},
        {"uncaught exception", throw_on_a_thread,
         "panic at uncaught exception (std::runtime_error): cannot open <path> for <email> as <user>"},
        {"terminate without an exception", [] { std::terminate(); },
         "panic at std::terminate: called without an exception"},
        {"abort", [] { std::abort(); }, "panic at signal 6 (SIGABRT): aborted"},
        {"stack overflow", [] { recurse_forever(0); }, "panic at signal 11 (SIGSEGV): invalid memory access"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const auto folder = scratch / "data" / "crashes";
        const int status = crash_in_child(folder, c.crash);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child survived";

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(is_crash_file_name(names[0])) << names[0];
        EXPECT_EQ(testing::read_file(folder / names[0]), c.text);
    }
}

TEST(CrashFiles, TwoCrashesInOneMillisecondKeepBothInOrder)
{
    ScratchDir scratch;
    const std::timespec moment{1765690903, 123456789};
    crash_in_child(scratch.path(), [&] {
        write_crash_file("first", moment);
        write_crash_file("second", moment);
    });
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"20251214-054143.123.txt", "20251214-054143.123_1.txt"}));
    EXPECT_EQ(testing::read_file(scratch / "20251214-054143.123.txt"), "first");
    EXPECT_EQ(testing::read_file(scratch / "20251214-054143.123_1.txt"), "second");
}

TEST(CrashFiles, NamesAreTheUtcTimeToTheMillisecond)
{
    EXPECT_EQ(crash_file_name({0, 0}), "19700101-000000.000.txt");
    EXPECT_EQ(crash_file_name({951782400, 7000000}), "20000229-000000.007.txt");
    EXPECT_EQ(crash_file_name({4107542399, 999999999}), "21000228-235959.999.txt");
}

}  // namespace
}  // namespace ruvo
