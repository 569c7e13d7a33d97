#pragma once
// PDFs for the text tools: pages of text lines written by hand, a page that is only
// a picture, and PDFs laid out by Typst from the program folder.

#include <filesystem>
#include <string>
#include <vector>

#include "engines/docs/typst.h"
#include "support/scratch_dir.h"
#include "support/pdf_writer.h"

namespace ruvo::testing {

// A PDF whose pages hold raw content streams, with Helvetica as /F1.
inline std::string content_pdf(const std::vector<std::string>& contents)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                          "\nendstream");
    }
    return testing::assemble_pdf(objects, "%PDF-1.7\n");
}

// One page per list of lines, each line in 12-point Helvetica below the one before.
inline std::string lines_pdf(const std::vector<std::vector<std::string>>& pages)
{
    std::vector<std::string> contents;
    for (const auto& lines : pages) {
        std::string content = "BT /F1 12 Tf 14 TL 72 740 Td";
        for (const std::string& line : lines) {
            std::string literal = "(";
            for (const char c : line) {
                if (c == '(' || c == ')' || c == '\\') literal += '\\';
                literal += c;
            }
            content += " " + literal + ") Tj T*";
        }
        contents.push_back(content + " ET");
    }
    return content_pdf(contents);
}

// One page holding nothing but a grey picture, as a scanner makes them.
inline std::string picture_pdf()
{
    return content_pdf({"q 400 0 0 500 100 150 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x40\x40\x80 EI Q"});
}

// Compiles Typst markup with the program folder's typst into "{name}.pdf" in the folder.
inline std::filesystem::path typst_pdf(const ScratchDir& dir, const std::string& name, const std::string& markup)
{
    const std::filesystem::path source = dir.write(name + ".typ", markup);
    const std::filesystem::path pdf = dir / (name + ".pdf");
    run_typst(dir.path(), source, pdf, {});
    return pdf;
}

}  // namespace ruvo::testing
