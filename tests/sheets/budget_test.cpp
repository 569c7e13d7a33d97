// Small files that ask for gigabytes or for hours: each read ends with a clear
// error (or finishes) inside a child held to a memory limit and a time limit,
// and a read that is asked to stop stops using the processor.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;
using testing::write_minimal_xlsx;
using testing::write_ods_content;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false; // the sanitizer reserves terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

std::uint64_t address_space_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the body in a child that may take only `headroom_mb` more address space
// and `seconds` of time, and answers what the body answered: its result, the
// text of the error it threw, or how the child died.
std::string run_bounded(std::uint64_t headroom_mb, unsigned seconds, const std::function<std::string()>& body)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        if (kAddressSpaceLimited) {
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
            answer = std::string("other exception: ") + error.what();
        }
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
    for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? "timed out" : "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return answer;
}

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
             std::ofstream(p).close();
             std::filesystem::resize_file(p, (1ull << 30) + 1); // sparse: nothing is written
         },
         200, prefix + "could not open the spreadsheet: the CSV file is larger than 1024 MB"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / c.name;
        c.make(path);
        EXPECT_EQ(run_bounded(c.headroom_mb, 120, [&] { return read_outcome(path); }), c.outcome) << c.name;
        std::filesystem::remove(path);
    }
}

TEST(SheetBudgets, ThousandsOfSheetsWithOneNameAreNumberedQuickly)
{
    ScratchDir dir;
    const std::string sheet =
        R"(<table:table table:name="x"><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table>)";
    write_ods_content(dir / "same.ods", repeated(sheet, 4000));
    const std::string outcome = run_bounded(200, 20, [&] {
        const std::vector<std::string> names = sheet_names(read_sheets(dir / "same.ods"));
        return names[1] + ", " + names[3999];
    });
    EXPECT_EQ(outcome, "x (2), x (4000)");
}

// A deflated stream that repeats `block` many times costs a few kilobytes to
// store: the block is compressed once up to a full flush, after which nothing
// refers back, so its bytes can simply be repeated.
struct DeflatedPart {
    std::string name, data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool deflated = true;
};

std::string deflate_to_flush(z_stream& stream, std::string_view input, int flush)
{
    std::string out(deflateBound(&stream, input.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, flush);
    out.resize(out.size() - stream.avail_out);
    return out;
}

DeflatedPart repeated_part(std::string name, std::string_view head, std::string_view block, std::size_t times,
                           std::string_view tail)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    DeflatedPart part{std::move(name), deflate_to_flush(stream, head, Z_FULL_FLUSH), 0, 0};
    const std::string deflated_block = deflate_to_flush(stream, block, Z_FULL_FLUSH);
    part.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(head.data()), head.size()));
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), block.size());
    for (std::size_t i = 0; i < times; ++i) {
        part.data += deflated_block;
        part.crc = static_cast<std::uint32_t>(crc32_combine(part.crc, block_crc, static_cast<z_off_t>(block.size())));
    }
    part.data += deflate_to_flush(stream, tail, Z_FINISH);
    const uLong tail_crc = crc32(0, reinterpret_cast<const Bytef*>(tail.data()), tail.size());
    part.crc = static_cast<std::uint32_t>(crc32_combine(part.crc, tail_crc, static_cast<z_off_t>(tail.size())));
    part.size = head.size() + block.size() * times + tail.size();
    deflateEnd(&stream);
    return part;
}

DeflatedPart stored_part(std::string name, std::string_view bytes)
{
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return {std::move(name), std::string(bytes), crc, bytes.size(), false};
}

// A ZIP archive of these parts, written field by field.
void write_raw_zip(const std::filesystem::path& path, const std::vector<DeflatedPart>& parts)
{
    std::string file, directory;
    const auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    for (const DeflatedPart& part : parts) {
        const std::uint64_t offset = file.size();
        const int method = part.deflated ? 8 : 0;
        put(file, 0x04034b50, 4);
        put(file, 20, 2);
        put(file, 0, 2);
        put(file, method, 2);
        put(file, 0, 4); // time and date
        put(file, part.crc, 4);
        put(file, part.data.size(), 4);
        put(file, part.size, 4);
        put(file, part.name.size(), 2);
        put(file, 0, 2);
        file += part.name;
        file += part.data;

        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, 0, 2);
        put(directory, method, 2);
        put(directory, 0, 4);
        put(directory, part.crc, 4);
        put(directory, part.data.size(), 4);
        put(directory, part.size, 4);
        put(directory, part.name.size(), 2);
        put(directory, 0, 6); // extra and comment lengths, disk
        put(directory, 0, 6); // attributes
        put(directory, offset, 4);
        directory += part.name;
    }
    const std::uint64_t directory_at = file.size();
    file += directory;
    put(file, 0x06054b50, 4);
    put(file, 0, 4);
    put(file, parts.size(), 2);
    put(file, parts.size(), 2);
    put(file, directory.size(), 4);
    put(file, directory_at, 4);
    put(file, 0, 2);
    std::ofstream(path, std::ios::binary) << file;
}

double process_cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(SheetBudgets, AStoppedReadStopsUsingTheProcessorWithinASecond)
{
    // Four worksheets of a gigabyte of empty elements each: seconds of honest
    // parsing from a file of a few megabytes.
    ScratchDir dir;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheets, links;
    std::vector<DeflatedPart> parts;
    const std::string block = repeated("<x/>", 1 << 18);
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        sheets += "<sheet name=\"S" + n + "\" r:id=\"s" + n + "\"/>";
        links +=
            "<Relationship Id=\"s" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back(repeated_part("xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>", block, 1000,
                                      "</sheetData></worksheet>"));
    }
    parts.push_back(stored_part("_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    parts.push_back(
        stored_part("xl/workbook.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>"));
    parts.push_back(stored_part("xl/_rels/workbook.xml.rels", "<Relationships>" + links + "</Relationships>"));
    write_raw_zip(dir / "slow.xlsx", parts);

    std::stop_source stop;
    std::future<std::string> read = std::async(std::launch::async, [&] {
        try {
            return read_outcome(dir / "slow.xlsx", stop.get_token());
        } catch (const EngineError& error) {
            return std::string(error.kind() == EngineError::Kind::Cancelled ? "cancelled" : error.what());
        }
    });
    ASSERT_EQ(read.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << read.get();
    stop.request_stop();
    const double cpu_at_stop = process_cpu_seconds();
    const auto stopped_at = std::chrono::steady_clock::now();
    const bool ended = read.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    std::this_thread::sleep_until(stopped_at + std::chrono::milliseconds(1500));
    const double cpu_after = process_cpu_seconds() - cpu_at_stop;
    EXPECT_TRUE(ended) << "the read went on after the stop";
    EXPECT_LT(cpu_after, 1.0) << "processor seconds spent after the stop";
    EXPECT_EQ(read.get(), "cancelled");
}

} // namespace
} // namespace ruvo
