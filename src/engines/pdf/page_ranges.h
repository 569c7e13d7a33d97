#pragma once
// Turning a split mode into the page groups of the output files, including the
// range text users type, such as "1-3, 5, 8-z" ("z" is the last page).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/pdf/pdf_options.h"

namespace ruvo
{

struct PageGroup {
    std::uint32_t first = 0; // from 1, both ends included
    std::uint32_t last = 0;
    bool operator==(const PageGroup&) const = default;
};

// The groups in the order written; InvalidOptions for a range outside the document.
std::vector<PageGroup> split_groups(const SplitMode& mode, std::uint32_t page_count);
// One page number; empty, "z" and "Z" give `fallback`.
std::uint32_t parse_page_number(std::string_view token, std::uint32_t fallback);
// "4-6", or "7" for a group of one page: the range qpdf takes and the label of the file.
std::string page_group_label(const PageGroup& group);

} // namespace ruvo
