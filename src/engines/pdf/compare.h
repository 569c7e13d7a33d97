#pragma once
// What changed in the text between two PDFs, page by page and line by line, as one
// self-contained HTML page. Only text is compared, never pictures or layout.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// Lines beyond this many on one page are left out of the comparison, which bounds
// the table of one page to 3001 × 3001 counts.
inline constexpr std::size_t kMaxCompareLines = 3000;

// The text split at line feeds, each line trimmed of white space, blank lines dropped.
std::vector<std::string> text_lines(std::string_view text);

// The report for two files' page texts; the names are the files' stems.
std::string compare_texts_html(std::string_view first_name, std::string_view second_name,
                               const std::vector<std::string>& first_pages,
                               const std::vector<std::string>& second_pages);

} // namespace ruvo
