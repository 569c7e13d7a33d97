#pragma once
// Small PDFs written by hand for the tests, and checks of PDFs through qpdf and
// poppler, the tools a user would check them with.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/pdf_writer.h"
#include "support/tools.h"

namespace ruvo::testing
{

// A one-page PDF of `page_size` points ("W H") whose `content` draws an RGB picture
// of width × height pixels (`pixels`, 3 bytes each, uncompressed) as /Im0 and may
// write with /F1 (Helvetica).
inline std::string picture_page_pdf(const std::string& page_size, int width, int height, const std::string& pixels,
                                    const std::string& content)
{
    return assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + page_size +
            "] /Resources << /XObject << /Im0 4 0 R >> /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(pixels.size()) + " >>\nstream\n" +
            pixels + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// A valid PDF whose page k shows the text "Page k".
inline std::string text_pdf(int pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        const std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * i) +
            " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return testing::assemble_pdf(objects, "%PDF-1.4\n");
}

// The same PDF with a cross-reference table that points nowhere: readers rebuild
// it with warnings, as they do for many files found in the wild.
inline std::string damaged_pdf(int pages)
{
    std::string pdf = text_pdf(pages);
    const std::size_t at = pdf.rfind("startxref\n") + 10;
    pdf.replace(at, pdf.find('\n', at) - at, "99");
    return pdf;
}

// The page count as qpdf reports it, or -1 when qpdf cannot open the file.
inline int page_count(const std::filesystem::path& pdf, const std::string& password = "")
{
    std::vector<std::string> args{"--show-npages", pdf.native()};
    if (!password.empty()) args.insert(args.begin(), "--password=" + password);
    const ToolRun run = run_tool("qpdf", std::move(args));
    return run.exit_code == 0 || run.exit_code == 3 ? std::stoi(run.out) : -1;
}

// The text of one page, as poppler extracts it.
inline std::string page_text(const std::filesystem::path& pdf, int page)
{
    const std::string number = std::to_string(page);
    return run_tool("pdftotext", {"-f", number, "-l", number, pdf.native(), "-"}).out;
}

// poppler's "Page    1 rot:  90" lines, as the rotation of each page.
inline std::vector<int> page_rotations(const std::filesystem::path& pdf)
{
    const std::string info = run_tool("pdfinfo", {"-f", "1", "-l", "999", pdf.native()}).out;
    std::vector<int> rotations;
    for (std::size_t at = info.find("rot:"); at != std::string::npos; at = info.find("rot:", at + 1))
        rotations.push_back(std::stoi(info.substr(at + 4)));
    return rotations;
}

} // namespace ruvo::testing
