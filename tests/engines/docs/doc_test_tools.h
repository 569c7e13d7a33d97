#pragma once
// Helpers shared by the document engine tests: the program folder and the poppler
// tools that check the PDFs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/waits.h"

namespace ruvo::testing
{

// A job's progress as text: each fraction as the stream writes it ("0.1", "1"), and
// "working" where the job reported none (NaN) while LibreOffice ran.
inline std::vector<std::string> progress_steps(const std::vector<double>& progress)
{
    std::vector<std::string> steps;
    for (const double fraction : progress) {
        std::ostringstream step;
        if (std::isnan(fraction))
            step << "working";
        else
            step << fraction;
        steps.push_back(step.str());
    }
    return steps;
}

// The program folder laid out by scripts/provision-bin, or nothing outside ctest.
inline std::optional<std::filesystem::path> test_programs()
{
    const char* folder = std::getenv("RUVO_TEST_PROGRAMS");
    if (folder == nullptr || !std::filesystem::exists(std::filesystem::path(folder) / "typst")) return std::nullopt;
    return std::filesystem::path(folder);
}

// The standard output of a program that must succeed.
inline std::string program_output(const std::string& program, std::vector<std::string> args)
{
    ChildRunOptions options;
    options.time_limit = testing::kJobLimit;
    const ChildResult result = run_child({program, std::move(args)}, options);
    EXPECT_EQ(result.exit_code, 0) << program;
    return result.stdout_bytes;
}

inline std::string pdf_text(const std::filesystem::path& pdf)
{
    return program_output("/usr/bin/pdftotext", {pdf.native(), "-"});
}

inline std::string pdf_info(const std::filesystem::path& pdf)
{
    return program_output("/usr/bin/pdfinfo", {pdf.native()});
}

// A file of /proc; empty when the process has gone meanwhile (a read then fails).
inline std::string read_proc_file(const std::filesystem::path& file)
{
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

// The running processes (zombies aside) whose command line holds the text.
inline std::vector<pid_t> processes_with(const std::string& text)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = read_proc_file(it->path() / "cmdline");
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (cmdline.find(text) != std::string::npos && pid != ::getpid() && !process_is_gone(pid)) found.push_back(pid);
    }
    return found;
}

// A tiny valid PNG (8x8, red), for documents with a picture.
inline std::string tiny_png()
{
    static const char bytes[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
        "\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x80\x15\x61"
        "\x17\x1d\xb4\x12\x00\x28\xff\x3f\xc1\x6e\xec\xdf\x61\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    return std::string(bytes, sizeof bytes - 1);
}

// A Word document of one paragraph holding one run of `run_bytes` letters, its text part
// deflated as it is written (never held whole): a package of a few hundred kilobytes that
// unpacks to the run's size.
inline void write_docx_with_long_run(const std::filesystem::path& path, std::uint64_t run_bytes)
{
    struct Text {
        std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body><w:p><w:r><w:t>";
        std::string tail = "</w:t></w:r></w:p></w:body></w:document>";
        std::uint64_t run = 0, at = 0;
        zip_error_t error{};
        std::uint64_t size() const { return head.size() + run + tail.size(); }
        // Up to `length` bytes from the current place into `out`, a stretch at a time.
        std::uint64_t read(char* out, std::uint64_t length)
        {
            std::uint64_t done = 0;
            while (done < length && at < size()) {
                std::uint64_t n = 0;
                if (at < head.size()) {
                    n = std::min<std::uint64_t>(length - done, head.size() - at);
                    std::memcpy(out + done, head.data() + at, n);
                } else if (at < head.size() + run) {
                    n = std::min<std::uint64_t>(length - done, head.size() + run - at);
                    std::memset(out + done, 'a', n);
                } else {
                    const std::uint64_t from = at - head.size() - run;
                    n = std::min<std::uint64_t>(length - done, tail.size() - from);
                    std::memcpy(out + done, tail.data() + from, n);
                }
                done += n;
                at += n;
            }
            return done;
        }
    } text;
    text.run = run_bytes;
    zip_error_init(&text.error);
    const auto source_fn = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        Text& t = *static_cast<Text*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            t.at = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return static_cast<zip_int64_t>(t.read(static_cast<char*>(data), length));
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = t.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&t.error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return 0;
        }
    };
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    ASSERT_GE(
        zip_file_add(archive, "[Content_Types].xml", zip_source_buffer(archive, types.data(), types.size(), 0), 0), 0);
    ASSERT_GE(zip_file_add(archive, "_rels/.rels", zip_source_buffer(archive, rels.data(), rels.size(), 0), 0), 0);
    const zip_int64_t document =
        zip_file_add(archive, "word/document.xml", zip_source_function(archive, source_fn, &text), 0);
    ASSERT_GE(document, 0);
    // The fastest deflate: a run of one letter shrinks as well at any level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(document), ZIP_CM_DEFLATE, 1);
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

} // namespace ruvo::testing
