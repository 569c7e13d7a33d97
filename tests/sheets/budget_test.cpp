// Small files that ask for gigabytes or for hours: each read ends with a clear
// error (or finishes) inside a child held to a memory limit and a time limit,
// and a read that is asked to stop stops using the processor.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "slow_workbook.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;
using testing::write_minimal_xlsx;
using testing::write_ods_content;

#if defined(__SANITIZE_ADDRESS__) || defined(RUVO_SANITIZED)
constexpr bool kAddressSpaceLimited = false; // the sanitizer reserves terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature. The check is nested because a compiler
// without __has_feature could not parse it in the same condition.
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// The first number in statm is the size of the whole address space in pages. If it cannot be read,
// pages stays 0.
std::uint64_t address_space_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A run that would take quadratic time in the number of sheets goes on for many minutes;
// the linear one takes a second, so this limit keeps room for a busy machine.
constexpr unsigned kQuickLimitSeconds = 120;

// Runs the body in a child that may take only `headroom_mb` more address space
// and `seconds` of time, and answers what the body answered: its result, the
// text of the error it threw, or how the child died.
std::string run_bounded(std::uint64_t headroom_mb, unsigned seconds, const std::function<std::string()>& body)
{
    // The answer comes back through a pipe because the child has its own copy of the memory, so
    // nothing it assigns is seen by the parent.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        if (kAddressSpaceLimited) {
            // RLIMIT_AS bounds the whole address space, including what the child inherits from the
            // test process, so the headroom goes on top of the present size. A headroom of 200
            // becomes 200 << 20, or 209,715,200 bytes.
            const rlim_t limit = address_space_bytes() + (headroom_mb << 20);
            const rlimit bound{limit, limit};
            ::setrlimit(RLIMIT_AS, &bound);
        }
        ::alarm(seconds);
        std::string answer;
        try {
            answer = body();
        } catch (const EngineError& error) {
            answer = error.what();
        } catch (const std::exception& error) {
            // The prefix keeps an unexpected exception, such as a bad_alloc under the memory
            // limit, from matching an expected outcome.
            answer = std::string("other exception: ") + error.what();
        }
        // A write to a pipe may take only part of the data, so the loop goes on from where the
        // last one ended.
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t wrote = ::write(pipe_ends[1], answer.data() + done, answer.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char chunk[4096];
    // Reads to the end of the pipe before waiting for the child. An answer larger than the pipe's
    // buffer would otherwise block the child in write while the parent waited for it to exit. The
    // end is seen only because the parent has closed its own writing end.
    for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no valid answer, so anything it wrote is dropped. SIGALRM
    // comes from the alarm set above and means the time ran out.
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? "timed out" : "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return answer;
}

// Boils a read down to one line that fits through the pipe and can be compared, such as "read 1
// sheets, 40 cells". Errors pass through to the caller.
std::string read_outcome(const std::filesystem::path& path, std::stop_token stop = {})
{
    const std::vector<Sheet> sheets = read_sheets(path, std::move(stop));
    std::uint64_t cells = 0;
    for (const Sheet& sheet : sheets) {
        for (const Row& row : sheet.rows)
            cells += row.size();
    }
    return "read " + std::to_string(sheets.size()) + " sheets, " + std::to_string(cells) + " cells";
}

// An XLSX whose one shared string of `megabytes` is referred to by `references` cells.
void write_shared_text_xlsx(const std::filesystem::path& path, std::size_t megabytes, std::size_t references)
{
    // Every cell refers to shared string 0, so the file holds the text once however many cells use
    // it.
    std::string row = "<row>";
    for (std::size_t i = 0; i < references; ++i)
        row += R"(<c t="s"><v>0</v></c>)";
    write_minimal_xlsx(path, row + "</row>", "<sst><si><t>" + std::string(megabytes << 20, 'a') + "</t></si></sst>");
}

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Each file is made by the test process, outside the limits, and only the read runs in the bounded
// child. The headroom is part of the check: 400 MB of shared text can pass within 200 MB only if
// the cells share one copy, while 100 references make 1000 MB and go over the 512 MB cap.
TEST(SheetBudgets, HostileFilesEndWithAClearErrorInBoundedMemoryAndTime)
{
    ScratchDir dir;
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        std::uint64_t headroom_mb;
        std::string outcome;
    };
    const std::string prefix = "Unsupported or damaged file: ";
    const std::string text_cap = "the spreadsheet holds more than 512 MB of cell text";
    const std::string too_deep = "the XML nests elements more than 1000 deep";
    const std::vector<Case> cases = {
        // 10 MB referred to 40 times is 400 MB of cell text, held once.
        {"shared.xlsx", [](auto& p) { write_shared_text_xlsx(p, 10, 40); }, 200, "read 1 sheets, 40 cells"},
        {"shared-many.xlsx", [](auto& p) { write_shared_text_xlsx(p, 10, 100); }, 200,
         prefix + "could not read sheet \"Data\": " + text_cap},
        {"repeated.ods",
         [](auto& p) {
             // One stored cell of 1 MB repeated 2000 times stands for about 2000 MB of text, again
             // over the cap.
             write_ods_content(
                 p, R"(<table:table table:name="R"><table:table-row><table:table-cell office:value-type="string" )"
                    R"(table:number-columns-repeated="2000"><text:p>)" +
                        std::string(1 << 20, 'b') + "</text:p></table:table-cell></table:table-row></table:table>");
         },
         200, prefix + "could not read sheet \"R\": " + text_cap},
        {"unclosed.xlsx", [](auto& p) { write_minimal_xlsx(p, repeated("<a>", 10'000'000)); }, 200,
         prefix + "could not read sheet \"Data\": " + too_deep},
        {"unclosed.ods",
         [](auto& p) { write_ods_content(p, R"(<table:table table:name="D">)" + repeated("<a>", 10'000'000)); }, 200,
         prefix + "could not read sheet \"D\": " + too_deep},
        {"commas.csv", [](auto& p) { std::ofstream(p) << std::string(30 << 20, ','); }, 640,
         prefix + "could not open the spreadsheet: the spreadsheet has more than 10000000 cells"},
        {"huge.csv",
         [](auto& p) {
             // The file has to exist before resize_file can extend it. Its size is one byte over
             // 1024 MB.
             std::ofstream(p).close();
             std::filesystem::resize_file(p, (1ull << 30) + 1); // sparse: nothing is written
         },
         200, prefix + "could not open the spreadsheet: the CSV file is larger than 1024 MB"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / c.name;
        c.make(path);
        EXPECT_EQ(run_bounded(c.headroom_mb, testing::kJobLimit.count(), [&] { return read_outcome(path); }), c.outcome)
            << c.name;
        // Removed at once, so that only one of these files takes up disk space at a time.
        std::filesystem::remove(path);
    }
}

// With every sheet called "x", the second becomes "x (2)" and the last "x (4000)". Trying each
// suffix from 2 again for every sheet would take about 8 million attempts, which is the growth the
// time limit is there to catch.
TEST(SheetBudgets, ThousandsOfSheetNamesAreMadeUniqueQuickly)
{
    ScratchDir dir;
    const std::string sheet =
        R"(<table:table table:name="x"><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table>)";
    write_ods_content(dir / "same.ods", repeated(sheet, 4000));
    const std::string outcome = run_bounded(200, kQuickLimitSeconds, [&] {
        const std::vector<std::string> names = sheet_names(read_sheets(dir / "same.ods"));
        return names[1] + ", " + names[3999];
    });
    EXPECT_EQ(outcome, "x (2), x (4000)");

    // A PDF of 200,000 pages gives as many sheets, all named differently.
    const std::string pages = run_bounded(200, kQuickLimitSeconds, [] {
        // Built inside the child, so the 200,000 sheets count against its headroom too.
        std::vector<Sheet> sheets(200'000);
        for (std::size_t i = 0; i < sheets.size(); ++i)
            sheets[i].name = "Page " + std::to_string(i + 1);
        return sheet_names(sheets).back();
    });
    EXPECT_EQ(pages, "Page 200000");
}

// User and system time of all threads in the process, so work the read does on other threads is
// counted as well.
double process_cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(SheetBudgets, AStoppedReadStopsUsingTheProcessorWithinASecond)
{
    ScratchDir dir;
    testing::write_slow_xlsx(dir / "slow.xlsx", 4);
    std::stop_source stop;
    std::future<std::string> read = std::async(std::launch::async, [&] {
        try {
            return read_outcome(dir / "slow.xlsx", stop.get_token());
        } catch (const EngineError& error) {
            // A cancellation becomes a fixed word, so the test depends on the error's kind and not
            // on its text.
            return std::string(error.kind() == EngineError::Kind::Cancelled ? "cancelled" : error.what());
        }
    });
    // The read must still be running here, or the stop would prove nothing. The get() in the
    // message runs only when the check fails, and then the read is already over.
    ASSERT_EQ(read.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << read.get();
    stop.request_stop();
    const double cpu_at_stop = process_cpu_seconds();
    const auto stopped_at = std::chrono::steady_clock::now();
    const bool ended = read.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    // Measures the same 1.5 seconds whether or not the read ended early. A thread that kept one
    // processor busy throughout would use about 1.5 seconds and fail the limit of 1.0, while a
    // short wind-down passes.
    std::this_thread::sleep_until(stopped_at + std::chrono::milliseconds(1500));
    const double cpu_after = process_cpu_seconds() - cpu_at_stop;
    EXPECT_TRUE(ended) << "the read went on after the stop";
    EXPECT_LT(cpu_after, 1.0) << "processor seconds spent after the stop";
    EXPECT_EQ(read.get(), "cancelled");
}

} // namespace
} // namespace ruvo
