/*
 * Keeps one table of language and Tesseract code pairs, searched by code, indexed by language and
 * walked to build the joined argument.
 */
#include "engines/pdf/ocr_languages.h"

#include <algorithm>
#include <array>

namespace ruvo
{
namespace
{

// The rows stand in the order of the enum, because ocr_language_code uses the enum's value as the
// index.
constexpr std::array<std::pair<OcrLanguage, std::string_view>, 2> kCodes{{
    {OcrLanguage::Eng, "eng"},
    {OcrLanguage::Amh, "amh"},
}};

} // namespace

std::string_view ocr_language_code(OcrLanguage language)
{
    return kCodes.at(static_cast<std::size_t>(language)).second;
}

std::optional<OcrLanguage> ocr_language_from_code(std::string_view code)
{
    for (const auto& [language, name] : kCodes) {
        if (name == code) return language;
    }
    return std::nullopt;
}

std::string ocr_languages(const std::vector<OcrLanguage>& languages)
{
    std::string joined;
    // Walking the table instead of the request fixes the order and drops duplicates: Amh, Eng, Amh
    // gives "eng+amh".
    for (const auto& [language, name] : kCodes) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) continue;
        if (!joined.empty()) joined += '+';
        joined += name;
    }
    return joined;
}

} // namespace ruvo
