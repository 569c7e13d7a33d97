/*
 * Reads the list of recognition languages and holds the range rule for page shares, refusing a bad
 * share through pdf_rules.
 */
#include "engines/pdf/ops/reading.h"

#include <array>
#include <string_view>

#include "engines/pdf/ops/rules.h"

namespace ruvo::pdf_reading
{
namespace
{

constexpr std::array<std::string_view, 2> kOcrLanguages{"eng", "amh"};
constexpr std::uint32_t kMostPageShares = 64;

OcrLanguage read_ocr_language(const nlohmann::json& value)
{
    return json_options::read_enum<OcrLanguage>(value, kOcrLanguages, "enum OcrLanguage");
}

} // namespace

std::vector<OcrLanguage> read_ocr_languages(const nlohmann::json& value)
{
    return read_list(value, read_ocr_language);
}

void check_page_share(PageShare share)
{
    // Parts count from 0: of 4 parts, 0 to 3 pass and 4 is refused. The message spells out 64, so
    // it has to change together with kMostPageShares.
    if (share.parts == 0 || share.parts > kMostPageShares || share.part >= share.parts)
        pdf_rules::refuse("a page share must name a part below its count of parts, from 1 to 64");
}

} // namespace ruvo::pdf_reading
