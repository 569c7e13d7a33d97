#pragma once
// Small PDFs written by hand at test time, and the PDFium set-up every PDF test shares.

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/pdf_writer.h"

namespace ruvo::testing
{

struct FixturePage {
    float width = 612; // Letter
    float height = 792;
    // Drawn in Helvetica (WinAnsi encoding) at the top left; no text means an empty page.
    std::string text;
};

struct FixtureOptions {
    // An interactive form: one filled text field on the first page.
    bool form = false;
    // Page objects the page tree lists but that do not exist.
    int missing_pages_after = -1;
};

inline std::string pdf_literal(const std::string& text)
{
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// Pages of the sizes given, page k drawing contents[k], with Helvetica (WinAnsi encoding) as /F1.
inline std::string content_pages_pdf(const std::vector<FixturePage>& pages, const std::vector<std::string>& contents,
                                     const FixtureOptions& options = {})
{
    // Objects: 1 catalog, 2 page tree, 3 font, 4 form field, then a page and its contents per page.
    std::vector<std::string> objects;
    std::string kids;
    const auto page_ref = [](std::size_t i) { return std::to_string(5 + 2 * i) + " 0 R"; };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        kids += page_ref(i) + " ";
        if (static_cast<int>(i) == options.missing_pages_after) kids += "999 0 R ";
    }
    const std::size_t count = pages.size() + (options.missing_pages_after >= 0 ? 1 : 0);
    const std::string form = "/AcroForm << /Fields [4 0 R] /NeedAppearances true >> ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + (options.form ? form : "") + ">>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in) /DA (/Helv 12 Tf 0 g) "
                      "/Rect [72 600 300 630] /P 5 0 R /F 4 >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const FixturePage& page = pages[i];
        std::string page_object = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                                  std::to_string(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                  std::to_string(6 + 2 * i) + " 0 R";
        if (options.form && i == 0) page_object += " /Annots [4 0 R]";
        objects.push_back(page_object + " >>");
        const std::string& stream = contents.at(i);
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    return testing::assemble_pdf(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

inline std::string make_pdf(const std::vector<FixturePage>& pages, const FixtureOptions& options = {})
{
    std::vector<std::string> contents;
    for (const FixturePage& page : pages) {
        contents.push_back(page.text.empty() ? ""
                                             : "BT /F1 24 Tf 36 " + std::to_string(page.height - 72) + " Td " +
                                                   pdf_literal(page.text) + " Tj ET");
    }
    return content_pages_pdf(pages, contents, options);
}

inline std::vector<FixturePage> letter_pages(int count)
{
    std::vector<FixturePage> pages;
    for (int i = 1; i <= count; ++i)
        pages.push_back({612, 792, "Page " + std::to_string(i)});
    return pages;
}

// Runs qpdf, throwing when it fails.
inline void run_qpdf(std::vector<std::string> args)
{
    const ChildResult result = run_child({"/usr/bin/qpdf", std::move(args)}, {});
    if (result.exit_code != 0 && result.exit_code != 3) throw std::runtime_error("qpdf failed");
}

// Points the program folder at the provisioned one (PDFium) and puts the system
// FreeType into the global symbol scope first, as the desktop shell does, so every
// test renders with both FreeTypes in the process.
inline void use_test_programs()
{
    const char* programs = std::getenv("RUVO_TEST_PROGRAMS");
    if (programs == nullptr) throw std::runtime_error("RUVO_TEST_PROGRAMS is not set");
    ::setenv("RUVO_BIN_DIR", programs, 1);
    static const bool done = [] {
        if (::dlopen("libfreetype.so.6", RTLD_NOW | RTLD_GLOBAL) == nullptr) {
            throw std::runtime_error("the system FreeType is missing");
        }
        return true;
    }();
    (void)done;
}

} // namespace ruvo::testing
