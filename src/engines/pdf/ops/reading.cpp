#include "engines/pdf/ops/reading.h"

#include <array>
#include <string_view>

namespace ruvo::pdf_reading
{
namespace
{

constexpr std::array<std::string_view, 2> kOcrLanguages{"eng", "amh"};

OcrLanguage read_ocr_language(const nlohmann::json& value)
{
    return json_options::read_enum<OcrLanguage>(value, kOcrLanguages, "enum OcrLanguage");
}

} // namespace

std::vector<OcrLanguage> read_ocr_languages(const nlohmann::json& value)
{
    return read_list(value, read_ocr_language);
}

} // namespace ruvo::pdf_reading
