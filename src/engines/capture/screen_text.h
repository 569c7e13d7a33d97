#pragma once
// The text capture's reading: the cut-out screen area is enlarged, since Tesseract
// reads small screen text far better at print sizes, written to a work folder of its
// own and read by Tesseract.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engines/programs/tesseract.h"
#include "picture/picture.h"

namespace ruvo
{

inline constexpr std::string_view kNoTextFound = "No text was found in that area.";

// How many times an area of this height is enlarged: 3 up to 400 pixels, 2 up to
// 1200, 1 above.
std::uint32_t ocr_enlargement(std::uint32_t height);

// The languages of the capture settings' codes, in their order; eng when none is known.
std::vector<OcrLanguage> ocr_languages_from_codes(const std::vector<std::string>& codes);

// The text Tesseract reads in the area, invalid UTF-8 replaced and white space trimmed
// at both ends; empty when it found none. Throws EngineError: the program or a
// language's data missing, "screen capture failed: ..." when the enlarged area cannot
// be written, the program runner's errors. The work folder is gone when it returns.
std::string read_screen_text(const Picture& area, const std::vector<OcrLanguage>& languages, std::stop_token stop = {});

} // namespace ruvo
