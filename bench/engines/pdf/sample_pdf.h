#pragma once
// The PDF the page benchmarks work on: running text written by LibreOffice (embedded
// fonts, as real documents have), repeated with qpdf to the number of pages asked for.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/pdf/run_program.h"

namespace ruvo::bench
{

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
