/*
 * Turns character boxes into spreadsheet rows by geometry. group_cells sorts the characters into
 * lines and splits each line at wide gaps; page_sheet then clusters the left edges of all cells
 * into columns and puts each cell in the nearest one. Distances are measured against character
 * heights, so the same limits suit small and large print. Pages are handled independently, so
 * columns are never matched from one page to the next.
 */
#include "engines/pdf/tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/error.h"
#include "engines/pdf/pdf_readings.h"
#include "fs/paths.h"
#include "sheets/write.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

bool is_control(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// IEEE total order, so NaNs sort deterministically instead of breaking the sort.
std::int32_t total_order_key(float value)
{
    const auto bits = std::bit_cast<std::int32_t>(value);
    // Negative floats grow in magnitude as their low bits grow, so those bits are flipped to
    // reverse their order. -2.0 (0xC0000000) becomes 0xBFFFFFFF and -1.0 (0xBF800000) becomes
    // 0xC07FFFFF, which is larger as a signed integer.
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

bool total_less(float a, float b)
{
    return total_order_key(a) < total_order_key(b);
}

float char_height(const PageChar& c)
{
    // The floor of 1 keeps the limits derived from the height above zero for flat boxes.
    return std::max(c.y1 - c.y0, 1.0f);
}
float char_centre(const PageChar& c)
{
    return (c.y0 + c.y1) * 0.5f;
}

TextRow row_cells(std::vector<PageChar> row, float factor)
{
    std::stable_sort(row.begin(), row.end(),
                     [](const PageChar& a, const PageChar& b) { return total_less(a.x0, b.x0); });
    TextRow cells;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const PageChar& c = row[i];
        const float h = char_height(c);
        const float gap = i == 0 ? 0 : c.x0 - row[i - 1].x1;
        // A NaN gap fails both comparisons and so starts a cell, like a wide one.
        if (i == 0 || !(gap <= factor * h)) {
            cells.push_back({{}, c.x0, c.y1, h});
        } else if (gap > 0.2f * h) {
            cells.back().text += ' ';
        }
        append_utf8(cells.back().text, c.ch);
    }
    return cells;
}

struct Anchor {
    float position;
    float count;
};

// One pass is enough because the edges are sorted: only the last anchor can be near. Its position
// is the running mean of its members. With distance 15, edges 100, 110 and 118 move it from 100 to
// 105 to about 109.3, and 130 then starts a new anchor.
std::vector<Anchor> column_anchors(const std::vector<TextRow>& rows, float distance)
{
    std::vector<float> lefts;
    for (const TextRow& row : rows)
        for (const TextCell& cell : row)
            lefts.push_back(cell.left);
    std::stable_sort(lefts.begin(), lefts.end(), total_less);
    std::vector<Anchor> anchors;
    for (const float x : lefts) {
        if (!anchors.empty() && distance >= x - anchors.back().position) {
            Anchor& last = anchors.back();
            last.position = (last.position * last.count + x) / (last.count + 1);
            last.count += 1;
        } else {
            anchors.push_back({x, 1});
        }
    }
    return anchors;
}

std::size_t nearest_anchor(const std::vector<Anchor>& anchors, float x)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        // Strictly less, so a tie goes to the column on the left.
        if (std::fabs(x - anchors[i].position) < std::fabs(x - anchors[best].position)) best = i;
    }
    return best;
}

// Needs at least one character, or the mean height divides by zero; tables_from_pages skips empty
// pages. A page of white space alone still gives a sheet, one without rows.
Sheet page_sheet(const std::vector<PageChar>& chars, std::size_t page_number)
{
    Sheet sheet{"Page " + std::to_string(page_number), {}};
    const std::vector<TextRow> rows = group_cells(chars, kTableGapFactor);
    float height_sum = 0;
    for (const PageChar& c : chars)
        height_sum += char_height(c);
    const float mean_height = height_sum / static_cast<float>(chars.size());
    const std::vector<Anchor> anchors = column_anchors(rows, 1.5f * mean_height);
    for (const TextRow& row : rows) {
        Row cells(anchors.size());
        for (const TextCell& piece : row) {
            Cell& cell = cells[nearest_anchor(anchors, piece.left)];
            // Two pieces of a line can fall in the same column. They are joined as text, even if
            // the first had been read as a number.
            cell = cell.is_empty() ? parse_cell_number(piece.text) : Cell::text(cell_text(cell) + " " + piece.text);
        }
        // Only trailing blanks go, so rows may differ in length; blanks further left stay to hold
        // later cells in their columns.
        while (!cells.empty() && cells.back().is_empty())
            cells.pop_back();
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

} // namespace

std::vector<TextRow> group_cells(const std::vector<PageChar>& chars, float factor)
{
    std::vector<PageChar> marks;
    for (const PageChar& c : chars) {
        if (!is_white_space(c.ch) && !is_control(c.ch)) marks.push_back(c);
    }
    // The arguments are swapped to sort downwards: PDF's y grows upwards, so the highest centre is
    // the top line.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const PageChar& a, const PageChar& b) { return total_less(char_centre(b), char_centre(a)); });
    std::vector<std::vector<PageChar>> rows;
    for (const PageChar& c : marks) {
        // Only the row's first character decides, so a row never drifts down the page.
        if (!rows.empty()) {
            const PageChar& first = rows.back().front();
            // Centres must be closer than half the smaller height: for heights 10 and 8 the limit
            // is 4, so 3 apart shares the row and 5 does not.
            if (std::min(char_height(c), char_height(first)) * 0.5f > std::fabs(char_centre(first) - char_centre(c))) {
                rows.back().push_back(c);
                continue;
            }
        }
        rows.push_back({c});
    }
    std::vector<TextRow> result;
    result.reserve(rows.size());
    for (std::vector<PageChar>& row : rows)
        result.push_back(row_cells(std::move(row), factor));
    return result;
}

std::vector<Sheet> tables_from_pages(const std::vector<std::vector<PageChar>>& pages, const std::stop_token& stop)
{
    std::vector<Sheet> sheets;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        // Numbered by position in the PDF: if page 2 is empty, the sheets are "Page 1" and "Page
        // 3".
        if (!pages[index].empty()) sheets.push_back(page_sheet(pages[index], index + 1));
    }
    return sheets;
}

std::vector<Sheet> read_pdf_tables(const std::filesystem::path& pdf, std::stop_token stop)
{
    const std::vector<std::vector<PageChar>> pages = read_page_chars(pdf, stop);
    return tables_from_pages(pages, stop);
}

std::vector<std::filesystem::path> pdf_to_sheet_outputs(const std::filesystem::path& pdf,
                                                        const std::filesystem::path& output_dir, DocFormat target,
                                                        const ProgressFn& progress, std::stop_token stop,
                                                        double after_reading)
{
    // Settled before the PDF is opened, so an unsupported target fails without the cost of
    // reading.
    const std::optional<SheetTarget> found_format = sheet_target_for(target);
    if (!found_format) throw EngineError::invalid_options("a PDF's tables can become xlsx, ods or csv");
    const SheetTarget sheet_format = *found_format;
    std::vector<Sheet> sheets = read_pdf_tables(pdf, stop);
    // Checked again so that a stop arriving late in the reading neither reports progress nor
    // starts writing files.
    if (stop.stop_requested()) throw EngineError::cancelled();
    if (progress) progress(after_reading);
    return write_sheet_outputs(std::move(sheets), output_dir, output_stem(pdf), sheet_format, std::move(stop));
}

} // namespace ruvo
