/*
 * Turns the two-call text getters of PDFium into UTF-8 strings, with annot_string wrapping the
 * annotation getter for read_wide_string.
 */
#include "engines/pdf/pdfium/annot_strings.h"

#include <vector>

#include "text/utf8.h"

namespace ruvo::pdfium
{
std::optional<std::string> read_wide_string(const WideGetter& get)
{
    const unsigned long bytes = get(nullptr, 0);
    if (bytes == 0 || bytes % 2 != 0) return std::nullopt;
    std::vector<FPDF_WCHAR> units(bytes / 2, 0);
    if (get(units.data(), bytes) != bytes) return std::nullopt;
    // Drops the terminating 0 and any further zeros at the end. A text of just the terminator
    // becomes an empty string, not nothing.
    while (!units.empty() && units.back() == 0)
        units.pop_back();
    std::string text;
    append_utf16(text, units.size(), [&](std::size_t i) { return units[i]; });
    return text;
}

std::optional<std::string> annot_string(const PdfiumApi& api, FPDF_ANNOTATION annot, const char* key)
{
    return read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetStringValue(annot, key, buffer, bytes);
    });
}

} // namespace ruvo::pdfium
