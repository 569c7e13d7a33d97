#include "engines/pdf/pdfium/annot_strings.h"

#include <vector>

#include "text/utf8.h"

namespace ruvo::pdfium
{
namespace
{

constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string utf16_units_to_utf8(const std::vector<FPDF_WCHAR>& units)
{
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (is_high_surrogate(code) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (is_high_surrogate(code) || is_low_surrogate(code)) {
            code = replacement_character;
        }
        append_utf8(text, code);
    }
    return text;
}

} // namespace

std::optional<std::string> read_wide_string(const WideGetter& get)
{
    const unsigned long bytes = get(nullptr, 0);
    if (bytes == 0 || bytes % 2 != 0) return std::nullopt;
    std::vector<FPDF_WCHAR> units(bytes / 2, 0);
    if (get(units.data(), bytes) != bytes) return std::nullopt;
    while (!units.empty() && units.back() == 0)
        units.pop_back();
    return utf16_units_to_utf8(units);
}

std::optional<std::string> annot_string(const PdfiumApi& api, FPDF_ANNOTATION annot, const char* key)
{
    return read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetStringValue(annot, key, buffer, bytes);
    });
}

} // namespace ruvo::pdfium
