#pragma once
// The Typst source of a PDF/A copy: every page a picture of the original page with
// its text laid over it in an invisible colour, so that it stays searchable.

#include <string>
#include <vector>

namespace ruvo
{

// One piece of invisible text, placed by its first character.
struct TextRun {
    std::string text; // UTF-8
    float x = 0;      // points from the page's left edge to the first character's left edge
    float y = 0;      // points from the page's top edge down to the first character's top edge
    float size = 0;   // the first character's height in points

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct PdfaPage {
    std::string image; // file name of the page picture, beside the source
    std::vector<TextRun> runs;
    float width = 0; // points
    float height = 0;

    friend bool operator==(const PdfaPage&, const PdfaPage&) = default;
};

// The whole source, LF line ends: the text settings, then one Typst page per page.
std::string pdfa_typst_source(const std::vector<PdfaPage>& pages);

} // namespace ruvo
