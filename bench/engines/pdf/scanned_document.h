#pragma once
// A scanned document for the text recognition benchmarks: half-A4 pages at 300 dpi of
// lines of text drawn by ImageMagick and stored as JPEG, one picture a page.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/run_program.h"

namespace ruvo::bench
{

inline constexpr int kScanPageWidth = 2480; // A4 at 300 dpi, upper half
inline constexpr int kScanPageHeight = 1754;

// Writes the document of `pages` pages as "scanned.pdf" in the folder, beside its pages'
// pictures, and gives its path.
inline std::filesystem::path write_scanned_document(const std::filesystem::path& folder, int pages)
{
    std::vector<std::string> jpegs;
    for (int page = 1; page <= pages; ++page) {
        std::string text;
        for (int line = 0; line < 12; ++line)
            text += "Page " + std::to_string(page) + " line " + std::to_string(line) +
                    ": the harvest was counted twice and stored in the northern barn.\n";
        const std::filesystem::path jpeg = folder / ("scan" + std::to_string(page) + ".jpg");
        run_program("/usr/bin/convert",
                    {"-size", std::to_string(kScanPageWidth) + "x" + std::to_string(kScanPageHeight), "xc:white",
                     "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "11", "-density", "300",
                     "-fill", "black", "-annotate", "+150+200", text, "-type", "TrueColor", "-quality", "85",
                     jpeg.string()});
        std::ifstream in(jpeg, std::ios::binary);
        jpegs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::filesystem::path document = folder / "scanned.pdf";
    std::ofstream(document, std::ios::binary) << ruvo::testing::scan_pages_pdf(jpegs, kScanPageWidth, kScanPageHeight);
    return document;
}

} // namespace ruvo::bench
