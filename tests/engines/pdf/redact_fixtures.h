#pragma once
// Hand-written PDFs for the redaction tests: pages with their own boxes, rotation and
// Helvetica text; poppler's view of where a PDF holds pictures, and Tesseract's of
// what its pages show.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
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

inline std::string stream_object(const std::string& data, const std::string& entries = "")
{
    return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data + "\nendstream";
}

inline std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The text in lower case, with the line-end hyphens a reader (or OCR) joins taken out.
inline std::string as_read(const std::string& text)
{
    return std::regex_replace(lower(text), std::regex("-\\s*\n\\s*"), "");
}

// What Tesseract reads on every page of the PDF drawn at 200 dpi, one text a page.
inline std::vector<std::string> ocr_pages(const std::filesystem::path& pdf, const std::filesystem::path& work)
{
    namespace fs = std::filesystem;
    checked_tool("pdftoppm", {"-r", "200", "-gray", "-png", pdf.string(), (work / "page").string()});
    const fs::path tessdata = fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "tesseract" / "tessdata";
    std::vector<fs::path> drawn;
    for (const fs::directory_entry& entry : fs::directory_iterator(work))
        if (entry.path().filename().string().starts_with("page")) drawn.push_back(entry.path());
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> read;
    for (const fs::path& page : drawn)
        read.push_back(checked_tool(
            "tesseract", {page.string(), "-", "--tessdata-dir", tessdata.string(), "-l", "eng", "--psm", "6"}));
    return read;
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
