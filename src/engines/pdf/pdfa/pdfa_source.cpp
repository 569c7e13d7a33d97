#include "engines/pdf/pdfa/pdfa_source.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engines/programs/typst.h"

namespace ruvo
{
namespace
{

// Two decimals, as Typst lengths in points.
std::string points(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

// A run is one line of the page: its line breaks become spaces, each on its own, so
// that a CR LF pair keeps both places.
std::string one_line(std::string_view text)
{
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

} // namespace

std::string pdfa_typst_source(const std::vector<PdfaPage>& pages)
{
    std::string source = "#set text(font: (\"Arial\", \"DejaVu Sans\", \"Noto Sans Ethiopic\", \"Abyssinica SIL\", "
                         "\"Nyala\", \"Ebrima\"), fallback: true, fill: rgb(0, 0, 0, 0), top-edge: \"ascender\")\n";
    for (const PdfaPage& page : pages) {
        source += "#page(width: " + points(page.width) + "pt, height: " + points(page.height) + "pt, margin: 0pt)[\n";
        source += "  #place(top + left, image(" + typst_string(one_line(page.image)) +
                  ", width: 100%, height: 100%, fit: \"stretch\"))\n";
        for (const TextRun& run : page.runs)
            source += "  #place(top + left, dx: " + points(run.x) + "pt, dy: " + points(run.y) +
                      "pt, text(size: " + points(std::max(run.size, 1.0f)) + "pt, " + typst_string(one_line(run.text)) +
                      "))\n";
        source += "]\n";
    }
    return source;
}

} // namespace ruvo
