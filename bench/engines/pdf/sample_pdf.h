#pragma once
// The PDF the page benchmarks work on: running text written by LibreOffice (embedded
// fonts, as real documents have), repeated with qpdf to the number of pages asked for.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace ruvo::bench
{

// Runs a program to its end; qpdf's exit code 3 (warnings) counts as success.
inline void run_program(const std::filesystem::path& program, std::vector<std::string> args)
{
    const ChildResult result = run_child({program, std::move(args)}, {});
    if (result.exit_code != 0 && !(program.filename() == "qpdf" && result.exit_code == 3))
        throw std::runtime_error(program.string() + " failed");
}

// "{pages}.pdf" in the work folder, made on first use; at most 700 pages.
inline std::filesystem::path sample_pdf(const std::filesystem::path& work, int pages)
{
    namespace fs = std::filesystem;
    const fs::path pdf = work / (std::to_string(pages) + ".pdf");
    if (fs::exists(pdf)) return pdf;
    if (!fs::exists(work / "long.pdf")) {
        std::ofstream text(work / "sample.txt");
        for (int line = 0; line < 700; ++line) {
            text << "Line " << line << ": The quick brown fox jumps over the lazy dog; pack my box with five dozen "
                 << "liquor jugs. Sphinx of black quartz, judge my vow. 0123456789 +-*/=()[]{}\n";
        }
        text.close();
        const fs::path profile = work / "profile";
        run_program("/usr/bin/soffice",
                    {"-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore", "--convert-to",
                     "pdf", "--outdir", work.string(), (work / "sample.txt").string()});
        std::vector<std::string> args{"--empty", "--pages"};
        for (int i = 0; i < 50; ++i)
            args.push_back((work / "sample.pdf").string());
        args.insert(args.end(), {"--", (work / "long.pdf").string()});
        run_program("/usr/bin/qpdf", args);
    }
    run_program("/usr/bin/qpdf",
                {"--empty", "--pages", (work / "long.pdf").string(), "1-" + std::to_string(pages), "--", pdf.string()});
    return pdf;
}

} // namespace ruvo::bench
