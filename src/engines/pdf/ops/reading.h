#pragma once
// Readers several operations share.

#include <optional>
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

// The pages one of several workers draws ({"part", "parts"}), refused unless the part is
// below its count of parts, from 1 to 64.
PageShare read_page_share(const nlohmann::json& value);
void check_page_share(PageShare share);
// Where a job's options carry the pages one of several workers draws.
inline constexpr std::string_view kPageShareKey = "pageShare";
// The options of one of several workers that share a job's pages: the job's own, with the
// share it draws, as page_share_in reads it back.
nlohmann::json with_page_share(nlohmann::json options, PageShare share);
// The page share the job's options carry, read and checked; nothing when they carry none.
std::optional<PageShare> page_share_in(const nlohmann::json& options);

} // namespace ruvo::pdf_reading
