#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// The text-recognition languages; the names are those of Tesseract's data files.
enum class OcrLanguage { Eng, Amh };

std::string_view ocr_language_code(OcrLanguage language);
std::optional<OcrLanguage> ocr_language_from_code(std::string_view code);
// The distinct languages, always eng before amh, joined with "+": Tesseract's -l argument.
std::string ocr_languages(const std::vector<OcrLanguage>& languages);

} // namespace ruvo
