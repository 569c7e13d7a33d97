#pragma once
// Helpers shared by the document engine tests: the program folder and the poppler
// tools that check the PDFs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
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

} // namespace ruvo::testing
