#pragma once
// PDFs for the text tools: pages of text lines written by hand, a page that is only
// a picture, and PDFs laid out by Typst from the program folder.

#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "engines/pdf/pdfium_fixtures.h"
#include "engines/programs/typst.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

// A PDF of Letter pages that hold raw content streams, with Helvetica as /F1.
inline std::string content_pdf(const std::vector<std::string>& contents)
{
    return content_pages_pdf(std::vector<FixturePage>(contents.size()), contents);
}

// One page of Flate content that inflates to `content`.
inline std::string packed_content_pdf(const std::string& content)
{
    uLongf packed_size = compressBound(static_cast<uLong>(content.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(content.data()),
              static_cast<uLong>(content.size()), 9);
    packed.resize(packed_size);
    return assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type "
                         "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
                         "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
                             "\nendstream"});
}

// One page whose few hundred kilobytes of Flate content inflate into a quarter of a
// million pieces of text: far more than any document's page holds.
inline std::string dense_text_pdf()
{
    std::string content = "BT /F1 1 Tf 20 700 Td\n";
    for (int i = 0; i < 250'000; ++i)
        content += "(ab) Tj\n";
    return packed_content_pdf(content + "ET\n");
}

// One page whose few dozen kilobytes inflate into a single TJ of a million strings, ten
// million characters: one text object, far more text than any page holds; `also_drawn`
// (content) is drawn after it.
inline std::string one_tj_text_pdf(const std::string& also_drawn = "")
{
    std::string content = "BT /F1 1 Tf 20 700 Td [";
    for (int i = 0; i < 1'000'000; ++i)
        content += "(abcdefghij)1 ";
    return packed_content_pdf(content + "] TJ ET\n" + also_drawn);
}

// One page per list of lines, each line in 12-point Helvetica below the one before.
inline std::string lines_pdf(const std::vector<std::vector<std::string>>& pages)
{
    std::vector<std::string> contents;
    for (const auto& lines : pages) {
        std::string content = "BT /F1 12 Tf 14 TL 72 740 Td";
        for (const std::string& line : lines)
            content += " " + pdf_literal(line) + " Tj T*";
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

} // namespace ruvo::testing
