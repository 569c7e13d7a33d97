/*
 * Kills forked children of the test in several ways and reads the file each one leaves in a
 * scratch folder. A child installs the hook for that folder, then crashes; the parent waits for
 * it, splits the file into the message and the native frames, and checks both. Other tests follow
 * one known faulting function through the frames, by address and by name, and pin how files are
 * named, including two within the same millisecond.
 */
#include "crash/crash_files.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;

// The hook is process-wide, so each crash happens in a child of the test.
// Answers the child's wait status.
int crash_in_child(const std::filesystem::path& folder, const std::function<void()>& crash)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("USER", "alice7", 1);
        install_panic_hook(folder);
        // A crash that returns falls through to _exit(0), which skips the exit handlers copied
        // from the parent; the parent reads that zero status as survival.
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// noinline keeps this a frame of its own for the tests that look for it, and the volatile store
// can't be optimised away. Without no_sanitize_undefined, a sanitizer build could report the null
// write before the signal is raised.
__attribute__((noinline, no_sanitize_undefined)) void write_through_null()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

volatile bool keep_recursing = true;

// Each call holds at least 512 bytes, so an 8 MiB stack is used up within 16,384 calls. Adding
// frame[0] after the inner call returns stops the compiler from turning the recursion into a loop,
// which would never fill the stack.
__attribute__((noinline)) int recurse_forever(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!keep_recursing) return 0;
    return recurse_forever(depth + 1) + frame[0];
}

// An exception that leaves a thread's function ends in std::terminate. Thrown straight from the
// test body, it would meet GoogleTest's own handler, which catches exceptions by default.
void throw_on_a_thread()
{
    std::thread([] {
        throw std::runtime_error("cannot open /home/alice7/tax.pdf for alice7@example.com as alice7");
    }).join();
}

// "dddddddd-dddddd.ddd.txt"
bool is_crash_file_name(const std::string& name)
{
    // A d stands for a digit and any other character for itself. Checking the size first makes it
    // valid to index name by shape's positions, and turns away a suffixed name such as
    // 20251214-054143.123_1.txt.
    const std::string shape = "dddddddd-dddddd.ddd.txt";
    if (name.size() != shape.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
    }
    return true;
}

struct CrashText {
    std::string what;                // the first line
    std::vector<std::string> frames; // "#0 0x... module+0x... (name+0x...)"
};

// Text without the heading becomes what as a whole, since substr takes npos as the rest, and
// frames stays empty.
CrashText split_crash_text(const std::string& text)
{
    const std::string heading = "\n\nnative frames:\n";
    CrashText parts;
    const auto at = text.find(heading);
    parts.what = text.substr(0, at);
    if (at == std::string::npos) return parts;
    std::istringstream lines(text.substr(at + heading.size()));
    for (std::string line; std::getline(lines, line);)
        parts.frames.push_back(line);
    return parts;
}

std::string only_crash_file(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : testing::read_file(files.front());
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
        // Nothing here creates data/crashes, so the child has to; directory_iterator would throw
        // on a missing folder.
        const auto folder = scratch / "data" / "crashes";
        const int status = crash_in_child(folder, c.crash);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child survived";

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(is_crash_file_name(names[0])) << names[0];
        const auto text = testing::read_file(folder / names[0]);
        const auto parts = split_crash_text(text);
        EXPECT_EQ(parts.what, c.text);
        // The frames run from the handler out to the process's start.
        EXPECT_GE(parts.frames.size(), 4u) << text;
        for (std::size_t i = 0; i < parts.frames.size(); ++i) {
            EXPECT_TRUE(parts.frames[i].starts_with("#" + std::to_string(i) + " 0x")) << parts.frames[i];
        }
        EXPECT_NE(text.find("libc.so.6+0x"), std::string::npos) << text;
        // No folder of the user's, in the frames as in the message.
        EXPECT_EQ(text.find("/home/"), std::string::npos) << text;
        EXPECT_EQ(text.find("alice7"), std::string::npos) << text;
    }
}

// The offset of an address within its module, as the crash file writes it.
std::string module_offset(const void* address)
{
    // dladdr gives the module's path and load address: 0x5250 in a module /b/prog loaded at 0x4000
    // comes out as prog+0x1250.
    Dl_info info{};
    EXPECT_NE(::dladdr(address, &info), 0);
    const char* slash = std::strrchr(info.dli_fname, '/');
    std::ostringstream text;
    text << (slash != nullptr ? slash + 1 : info.dli_fname) << "+0x" << std::hex
         << (reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return text.str();
}

TEST(CrashFiles, TheFramesShowWhereTheProgramFailed)
{
    ScratchDir scratch;
    crash_in_child(scratch.path(), write_through_null);
    const auto parts = split_crash_text(only_crash_file(scratch.path()));

    // Some frame's address lies inside the function that wrote through null.
    const auto start = module_offset(reinterpret_cast<const void*>(&write_through_null));
    const auto module = start.substr(0, start.find("+0x") + 3);
    const auto start_offset = std::stoull(start.substr(module.size()), nullptr, 16);
    bool inside = false;
    for (const auto& frame : parts.frames) {
        const auto at = frame.find(" " + module);
        if (at == std::string::npos) continue;
        // stoull stops at the first character that is no hex digit. The 256 bytes bound the
        // function's length: with a start of 0x1250, a frame at 0x1263 counts and one at 0x1350
        // does not.
        const auto offset = std::stoull(frame.substr(at + 1 + module.size()), nullptr, 16);
        inside = inside || (offset >= start_offset && offset < start_offset + 256);
    }
    EXPECT_TRUE(inside) << "write_through_null is at " << start << "; the frames:\n"
                        << ::testing::PrintToString(parts.frames);
}

// The executable exports none of the program's own functions, yet its frames are named;
// a report names them as C++ writes them.
TEST(CrashFiles, TheProgramsOwnFramesAreNamed)
{
    ScratchDir scratch;
    crash_in_child(scratch.path(), write_through_null);
    const std::string text = only_crash_file(scratch.path());
    EXPECT_NE(text.find("write_through_null"), std::string::npos) << text;
    const std::string readable = readable_frame_names(text);
    EXPECT_NE(readable.find(" (ruvo::(anonymous namespace)::write_through_null()+0x"), std::string::npos) << readable;
}

TEST(CrashFiles, ReadableFrameNamesChangeOnlyTheFramesNames)
{
    // Only frame 0 changes. The _Zfoo above the heading is message text, raise isn't mangled,
    // _Znot-a-name doesn't demangle and the last frame has no name.
    const std::string text = "panic at uncaught exception (_Zfoo): no\n\nnative frames:\n"
                             "#0 0x10 ruvo+0x20 (_ZN4ruvo4stepEv+0x1f)\n"
                             "#1 0x30 libc.so.6+0x40 (raise+0x5)\n"
                             "#2 0x50 ruvo+0x60 (_Znot-a-name+0x1)\n"
                             "#3 0x70 ruvo+0x80\n";
    EXPECT_EQ(readable_frame_names(text), "panic at uncaught exception (_Zfoo): no\n\nnative frames:\n"
                                          "#0 0x10 ruvo+0x20 (ruvo::step()+0x1f)\n"
                                          "#1 0x30 libc.so.6+0x40 (raise+0x5)\n"
                                          "#2 0x50 ruvo+0x60 (_Znot-a-name+0x1)\n"
                                          "#3 0x70 ruvo+0x80\n");
}

TEST(CrashFiles, TwoCrashesInOneMillisecondKeepBothInOrder)
{
    ScratchDir scratch;
    const std::timespec moment{1765690903, 123456789};
    // write_crash_file is given no folder: it writes to the one set by install_panic_hook, so both
    // calls run in the child after the install.
    crash_in_child(scratch.path(), [&] {
        write_crash_file("first", moment);
        write_crash_file("second", moment);
    });
    // The point sorts before the underscore, so in name order the first crash still comes before
    // the second.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"20251214-054143.123.txt", "20251214-054143.123_1.txt"}));
    EXPECT_EQ(testing::read_file(scratch / "20251214-054143.123.txt"), "first");
    EXPECT_EQ(testing::read_file(scratch / "20251214-054143.123_1.txt"), "second");
}

TEST(CrashFiles, NamesAreTheUtcTimeToTheMillisecond)
{
    // 2000 is a leap year and 2100 is not. 999,999,999 ns is cut to 999 ms rather than rounded
    // into the next second, and the last time also lies past the range of a signed 32-bit count of
    // seconds.
    EXPECT_EQ(crash_file_name({0, 0}), "19700101-000000.000.txt");
    EXPECT_EQ(crash_file_name({951782400, 7000000}), "20000229-000000.007.txt");
    EXPECT_EQ(crash_file_name({4107542399, 999999999}), "21000228-235959.999.txt");
}

} // namespace
} // namespace ruvo
