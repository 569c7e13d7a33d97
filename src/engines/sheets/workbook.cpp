/*
 * Collects cells that arrive by position into rectangular sheets while keeping the total number of
 * cells under one limit. A collector opens a builder for each sheet, and closing it pads the rows
 * and stores the result. The builders charge the collector's shared budget, so many small sheets
 * count like one large one.
 */
#include "engines/sheets/workbook.h"

#include <algorithm>
#include <cmath>

namespace ruvo::sheets {

void CellBudget::take(std::uint64_t count)
{
    // The first test keeps the subtraction from wrapping below zero, and a refused count leaves
    // used_ unchanged.
    if (count > kMaxCells || used_ > kMaxCells - count) {
        throw FormatError("the spreadsheet has more than " + std::to_string(kMaxCells) + " cells");
    }
    used_ += count;
}

void SheetBuilder::set(std::uint32_t row, std::uint32_t column, Cell cell)
{
    if (row >= max_rows_ || column >= max_columns_) throw FormatError("a cell lies outside the sheet's grid");
    if (row >= rows_.size()) rows_.resize(static_cast<std::size_t>(row) + 1);
    Row& cells = rows_[row];
    if (column >= cells.size()) {
        // Charges the gap cells too: setting column 5 in a row of 3 cells costs 3.
        const std::size_t grow = static_cast<std::size_t>(column) + 1 - cells.size();
        budget_.take(grow);
        held_ += grow;
        // Rows of a sheet tend to share one width: reserving it spares the regrowth.
        if (cells.empty() && last_width_ > column) cells.reserve(last_width_);
        cells.resize(static_cast<std::size_t>(column) + 1);
        last_width_ = std::max(last_width_, cells.size());
    }
    cells[column] = std::move(cell);
}

Sheet SheetBuilder::finish(std::string name)
{
    Sheet sheet{std::move(name), {}};
    std::size_t first_row = rows_.size(), last_row = 0, width = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].empty()) continue;
        first_row = std::min(first_row, r);
        last_row = r;
        width = std::max(width, rows_[r].size());  // every stored row ends with a value
    }
    // Trades the charge for the cells held so far for that of the padded rectangle, taken before
    // the padding is allocated. Used rows 2 and 4 with width 5 cost 15; rows 0 and 1 stay empty,
    // so row positions hold.
    budget_.give_back(held_);
    held_ = 0;
    if (first_row == rows_.size()) return sheet;  // no used cell

    const std::uint64_t area = static_cast<std::uint64_t>(last_row - first_row + 1) * width;
    budget_.take(area);
    rows_.resize(last_row + 1);
    for (std::size_t r = first_row; r <= last_row; ++r) rows_[r].resize(width);
    sheet.rows = std::move(rows_);
    rows_.clear();
    return sheet;
}

// Closes the sheet still open first. The returned builder is valid until the next begin() or
// end().
SheetBuilder& SheetCollector::begin(std::string name, std::uint32_t max_rows, std::uint32_t max_columns)
{
    end();
    started_ = true;
    name_ = std::move(name);
    return builder_.emplace(budget_, max_rows, max_columns);
}

void SheetCollector::end()
{
    if (!builder_) return;
    Sheet sheet = builder_->finish(name_);  // the name stays for the error of a failed finish
    builder_.reset();
    sheets_.push_back(std::move(sheet));
}

Cell date_serial_cell(double serial) { return Cell::text(shortest_decimal(serial)); }

Cell error_cell() { return Cell::text("#ERROR"); }

// Infinities and NaN become the error text, so a Number cell made here is finite.
Cell number_cell(double value) { return std::isfinite(value) ? Cell::number(value) : error_cell(); }

}  // namespace ruvo::sheets
