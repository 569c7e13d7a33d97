#pragma once
// Hand-written PDFs for the redaction tests: pages with their own boxes, rotation and
// Helvetica text, and poppler's view of where a PDF holds pictures.

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/pdf_writer.h"
#include "support/tools.h"

namespace ruvo::testing
{

struct RedactPage {
    std::string media = "0 0 612 792";
    // Further page entries: "/Rotate 90", "/CropBox [...]".
    std::string extra;
    // Lines of 24-point Helvetica from (72, 700) down.
    std::vector<std::string> lines;
};

inline RedactPage text_page(std::vector<std::string> lines, std::string extra = "", std::string media = "0 0 612 792")
{
    return {std::move(media), std::move(extra), std::move(lines)};
}

inline std::string redact_pages_pdf(const std::vector<RedactPage>& pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string content = "BT /F1 24 Tf 30 TL 72 700 Td";
        for (const std::string& line : pages[i].lines)
            content += " (" + line + ") Tj T*";
        content += " ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + pages[i].media + "] " + pages[i].extra +
                          " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return assemble_pdf(objects);
}

// The pages (from 1) on which `pdfimages -list` finds a picture or its mask.
inline std::set<int> picture_pages(const std::filesystem::path& pdf)
{
    std::istringstream list(checked_tool("pdfimages", {"-list", pdf.string()}));
    std::set<int> pages;
    std::string line;
    for (int row = 0; std::getline(list, line); ++row) {
        int page = 0;
        if (row >= 2 && std::istringstream(line) >> page) pages.insert(page);
    }
    return pages;
}

} // namespace ruvo::testing
