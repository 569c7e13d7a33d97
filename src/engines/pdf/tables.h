#pragma once
// Tables read from the positions of a PDF's characters alone: characters become
// rows of text cells, the cells' left edges become columns, and every page with
// text becomes one sheet. No ruling lines or structure tags are looked at.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/doc_format.h"
#include "engines/pdf/text/page_text.h"
#include "sheets/sheet.h"

namespace ruvo
{

// One piece of text on a line of a page, placed by its first character.
struct TextCell {
    std::string text; // UTF-8, never empty
    float left = 0;   // x0 of the first character
    float top = 0;    // y1 of the first character
    float height = 0; // max(y1 - y0, 1) of the first character

    friend bool operator==(const TextCell&, const TextCell&) = default;
};

using TextRow = std::vector<TextCell>;

// The factor for tables: a gap wider than this many character heights starts a new cell.
inline constexpr float kTableGapFactor = 0.55f;
// The factor for placing a page's invisible text layer, where words should stay together.
inline constexpr float kTextLayerGapFactor = 1.2f;

// The page's characters as rows (top of the page first), each with its cells from
// left to right. White space and control characters only separate; they never
// appear in a cell.
std::vector<TextRow> group_cells(const std::vector<PageChar>& chars, float factor);

// One sheet per page that has characters, in page order; empty when no page has any.
// Sheets are named "Page {n}" after the real page number, empty pages included.
// Ends with Cancelled once `stop` is requested.
std::vector<Sheet> tables_from_pages(const std::vector<std::vector<PageChar>>& pages, const std::stop_token& stop = {});

// Reads the PDF's characters (read_page_chars: in a worker in the program) and gives
// its sheets. Errors of the read pass through unchanged.
std::vector<Sheet> read_pdf_tables(const std::filesystem::path& pdf, std::stop_token stop = {});

// The spreadsheet route of a PDF, shared by the PDF job's table export and the
// document job: reads the tables, reports `after_reading`, then writes them as the
// target (xlsx, ods or csv) under free names "{stem}.{ext}" in the output folder.
// Answers the paths written. A PDF without table text is refused (scanned PDFs),
// and any other target is InvalidOptions.
std::vector<std::filesystem::path> pdf_to_sheet_outputs(const std::filesystem::path& pdf,
                                                        const std::filesystem::path& output_dir, DocFormat target,
                                                        const ProgressFn& progress, std::stop_token stop,
                                                        double after_reading = 0.5);

} // namespace ruvo
