#include "sheets/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/error.h"

namespace ruvo::sheets
{

void CellBudget::take(std::uint64_t count)
{
    if (count > kMaxCells || used_ > kMaxCells - count) {
        throw FormatError("the spreadsheet has more than " + std::to_string(kMaxCells) + " cells");
    }
    used_ += count;
}

void check_text_size(std::uint64_t bytes)
{
    if (bytes > kMaxTextBytes) {
        throw FormatError("the spreadsheet holds more than " + std::to_string(kMaxTextBytes >> 20) +
                          " MB of cell text");
    }
}

void CellBudget::take_text(std::uint64_t bytes)
{
    check_text_size(bytes > kMaxTextBytes - text_ ? kMaxTextBytes + 1 : text_ + bytes);
    text_ += bytes;
}

void CellBudget::check_stop() const
{
    if (stop_.stop_requested()) throw EngineError::cancelled();
}

void SheetBuilder::set(std::uint32_t row, std::uint32_t column, Cell cell)
{
    if (row >= max_rows_ || column >= max_columns_) throw FormatError("a cell lies outside the sheet's grid");
    // Repeated cells can cost time without reading a byte: the stop request is
    // looked at every few thousand cells.
    if (++until_stop_check_ == 4096) {
        until_stop_check_ = 0;
        budget_.check_stop();
    }
    budget_.take_text(text_bytes(cell));
    if (row >= rows_.size()) rows_.resize(static_cast<std::size_t>(row) + 1);
    Row& cells = rows_[row];
    if (column == cells.size()) { // the usual case: cells arrive in order
        budget_.take(1);
        ++held_;
        // Rows of a sheet tend to share one width: reserving it spares the regrowth.
        if (cells.empty() && last_width_ > column) cells.reserve(last_width_);
        cells.push_back(std::move(cell));
        last_width_ = std::max(last_width_, cells.size());
        return;
    }
    if (column > cells.size()) {
        const std::size_t grow = static_cast<std::size_t>(column) + 1 - cells.size();
        budget_.take(grow);
        held_ += grow;
        if (cells.empty() && last_width_ > column) cells.reserve(last_width_);
        cells.resize(static_cast<std::size_t>(column) + 1);
        last_width_ = std::max(last_width_, cells.size());
    }
    budget_.give_back_text(text_bytes(cells[column]));
    cells[column] = std::move(cell);
}

void SheetBuilder::expect_rows(std::uint32_t count)
{
    if (rows_.empty()) rows_.reserve(std::min(count, max_rows_));
}

Sheet SheetBuilder::finish(std::string name)
{
    Sheet sheet{std::move(name), {}};
    std::size_t first_row = rows_.size(), last_row = 0, width = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].empty()) continue;
        first_row = std::min(first_row, r);
        last_row = r;
        width = std::max(width, rows_[r].size()); // every stored row ends with a value
    }
    budget_.give_back(held_);
    held_ = 0;
    if (first_row == rows_.size()) return sheet; // no used cell

    const std::uint64_t area = static_cast<std::uint64_t>(last_row - first_row + 1) * width;
    budget_.take(area);
    rows_.resize(last_row + 1);
    // A sheet that announced more rows than it has gives the room back.
    if (rows_.capacity() > 2 * rows_.size()) rows_.shrink_to_fit();
    for (std::size_t r = first_row; r <= last_row; ++r)
        rows_[r].resize(width);
    sheet.rows = std::move(rows_);
    rows_.clear();
    return sheet;
}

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
    Sheet sheet = builder_->finish(name_); // the name stays for the error of a failed finish
    builder_.reset();
    sheets_.push_back(std::move(sheet));
}

std::optional<double> parse_stored_number(std::string_view text)
{
    // Up to 15 digits fit a double's mantissa exactly and 10^22 is the largest
    // exact power of ten, so one division gives the correctly rounded value.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (i == text.size() && digits > 0 && digits <= 15 && fraction != 0) {
        const double value = static_cast<double>(mantissa) / kPowers[std::max(fraction, 0)];
        return text[0] == '-' ? -value : value;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

Cell stored_number_cell(std::string_view text, bool date)
{
    std::optional<double> number = parse_stored_number(text);
    if (!number) { // off the hot path: only odd cells get here
        text = trim_xml_space(text);
        if (text.empty()) return {};
        number = parse_stored_number(text);
        if (!number) return Cell::text(text);
    }
    return date ? date_serial_cell(*number) : number_cell(*number);
}

Cell date_serial_cell(double serial)
{
    return Cell::text(shortest_decimal(serial));
}

Cell error_cell()
{
    return Cell::text("#ERROR");
}

Cell number_cell(double value)
{
    return std::isfinite(value) ? Cell::number(value) : error_cell();
}

} // namespace ruvo::sheets
