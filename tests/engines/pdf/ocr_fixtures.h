#pragma once
// Scanned pages for text recognition: lines of text drawn by ImageMagick into
// pictures (as a scanner would give them), and PDFs made only of such pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_writer.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

// Scanned pages are 1500 × 500 pixels: 5 × 5/3 inches at 300 dpi.
inline constexpr int kScanWidth = 1500;
inline constexpr int kScanHeight = 500;

// The text in black on white, large and clear enough for Tesseract, stored as colour
// (the pages declare their pictures RGB); the extension of
// `path` picks the format.
inline std::filesystem::path scanned_text(const std::filesystem::path& path, const std::string& text)
{
    return magick({"-size", std::to_string(kScanWidth) + "x" + std::to_string(kScanHeight), "xc:white", "-font",
                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "60", "-fill", "black", "-annotate",
                   "+80+280", text, "-type", "TrueColor", "-quality", "90", path.string()});
}

// A PDF without any text: one page per JPEG (the file's bytes, each `width` × `height`
// pixels in colour), drawn over the whole page at 300 dpi.
inline std::string scan_pages_pdf(const std::vector<std::string>& jpegs, int width = kScanWidth,
                                  int height = kScanHeight)
{
    const std::string points_wide = std::to_string(width * 72 / 300);
    const std::string points_high = std::to_string(height * 72 / 300);
    const std::string content = "q " + points_wide + " 0 0 " + points_high + " 0 0 cm /Im0 Do Q";
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        kids += std::to_string(3 + 3 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(jpegs.size()) + " >>");
    for (std::size_t i = 0; i < jpegs.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + points_wide + " " + points_high +
                          "] /Resources << /XObject << /Im0 " + std::to_string(4 + 3 * i) + " 0 R >> >> /Contents " +
                          std::to_string(5 + 3 * i) + " 0 R >>");
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                          std::to_string(jpegs[i].size()) + " >>\nstream\n" + jpegs[i] + "\nendstream");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return assemble_pdf(objects);
}

// A PDF whose page tree holds no page.
inline std::string pageless_pdf()
{
    return assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// The progress of recognising a PDF of two or more pages, mapped into start + share × f:
// pages are drawn while earlier ones are recognised, so the values in between depend on
// which runs ahead, but they rise throughout, start within the drawing's 0.15 and end
// with all pages recognised (0.95) and the job's 1.
inline ::testing::AssertionResult recognition_progress(const std::vector<double>& got, double start = 0.0,
                                                       double share = 1.0)
{
    const auto at = [&](double f) { return start + share * f; };
    const auto failure = [&] {
        auto result = ::testing::AssertionFailure();
        for (const double value : got)
            result << value << " ";
        return result;
    };
    if (got.size() < 3 || got.front() <= at(0.0) || got.front() > at(0.15) + 1e-9) return failure();
    for (std::size_t i = 1; i < got.size(); ++i) {
        if (got[i] <= got[i - 1]) return failure();
    }
    if (std::abs(got[got.size() - 2] - at(0.95)) > 1e-9 || got.back() != 1.0) return failure();
    return ::testing::AssertionSuccess();
}

} // namespace ruvo::testing
