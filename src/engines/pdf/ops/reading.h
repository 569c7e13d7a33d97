#pragma once
// Readers several operations share.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_options.h"
#include "engines/pdf/render/page_share.h"
#include "engines/programs/tesseract.h"

namespace ruvo::pdf_reading
{

// A JSON array read item by item.
template <typename Read> auto read_list(const nlohmann::json& value, Read read)
{
    std::vector<decltype(read(value))> items;
    for (const nlohmann::json& item : json_options::read_array(value))
        items.push_back(read(item));
    return items;
}

// An array of Tesseract language codes ("eng", "amh").
std::vector<OcrLanguage> read_ocr_languages(const nlohmann::json& value);

// The pages one of several workers draws, refused unless the part is below its count of
// parts, from 1 to 64.
void check_page_share(PageShare share);

} // namespace ruvo::pdf_reading
