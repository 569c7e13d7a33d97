#pragma once
// What every workbook format (XLS, XLSX, XLSB, ODS) offers the reader: the
// sheet names in workbook order and each sheet's cells. Shared by the format
// readers only; the rest of the program calls read_sheets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/sheet.h"

namespace ruvo::sheets
{

// Why a file could not be read, in the reader's own words. read_sheets turns it
// into the user-facing error.
class FormatError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Bounds that keep a hostile file from exhausting memory or time. A real workbook
// stays far below them: the writers stop at 5,000,000 cells.
inline constexpr std::uint64_t kMaxCells = 10'000'000;         // per workbook, padding included
inline constexpr std::uint64_t kMaxPartBytes = 1ull << 30;     // uncompressed bytes read from one ZIP part
inline constexpr std::uint64_t kMaxStringBytes = 256ull << 20; // text held in a shared-string table
// Cell text per workbook, counted once per cell as the outputs will write it
// (a text shared by many cells counts in each). Twice the shared-string cap: a
// workbook at the writers' 5,000,000 cells with a generous 100 bytes per cell
// fits, while a small file that repeats one large text cannot make an output
// of gigabytes.
inline constexpr std::uint64_t kMaxTextBytes = 512ull << 20;
// Elements open at once in an XML part. Worksheets nest about eight deep and
// OpenDocument text in a cell a few dozen at most.
inline constexpr std::size_t kMaxXmlDepth = 1'000;

// Counts the cells and the cell text that a workbook's sheets hold, so the caps
// cover all of them, and carries the stop request of the read.
class CellBudget
{
  public:
    explicit CellBudget(std::stop_token stop = {}) : stop_(std::move(stop)) {}
    // Takes `count` more cells, or throws FormatError past the cap.
    void take(std::uint64_t count);
    void give_back(std::uint64_t count) noexcept { used_ -= count; }
    // Takes the text of one more cell, or throws FormatError past the text cap.
    void take_text(std::uint64_t bytes);
    void give_back_text(std::uint64_t bytes) noexcept { text_ -= bytes; }
    // Throws Cancelled once the read is asked to stop.
    void check_stop() const;
    const std::stop_token& stop() const noexcept { return stop_; }

  private:
    std::uint64_t used_ = 0;
    std::uint64_t text_ = 0;
    std::stop_token stop_;
};

// Throws FormatError when a text of that many bytes exceeds the text cap (for a
// cell's text while it is being gathered).
void check_text_size(std::uint64_t bytes);

// The bytes a cell's text adds to the text cap (0 when it is no text).
inline std::uint64_t text_bytes(const Cell& cell) noexcept
{
    return cell.kind() == Cell::Kind::Text ? cell.as_text().size() : 0;
}

// Collects one sheet's cells at their absolute positions (0-based) and shapes
// them as the used area: leading empty rows without cells, every row of the
// area padded with Empty cells to the same width.
class SheetBuilder
{
  public:
    SheetBuilder(CellBudget& budget, std::uint32_t max_rows, std::uint32_t max_columns)
        : budget_(budget), max_rows_(max_rows), max_columns_(max_columns)
    {
    }
    // Places a non-empty value; a later value at the same place replaces it.
    // Throws FormatError outside the grid or past the cell cap.
    void set(std::uint32_t row, std::uint32_t column, Cell cell);
    // The file's own word on how many rows the sheet spans: room for them is
    // reserved (never past the grid), so the row list is not copied as it grows.
    // Only address space is taken until rows arrive.
    void expect_rows(std::uint32_t count);
    Sheet finish(std::string name);

  private:
    CellBudget& budget_;
    std::uint32_t max_rows_;
    std::uint32_t max_columns_;
    std::uint64_t held_ = 0;
    std::uint32_t until_stop_check_ = 0;
    std::size_t last_width_ = 0;
    std::vector<Row> rows_;
};

// A number as XML workbooks store it ("12.5", "-3", "1E-3"), or nothing when the
// text is not one. Plain decimals take a fast exact path; the rest from_chars.
std::optional<double> parse_stored_number(std::string_view text);

// The text without the XML white space (space, tab, CR, LF) around it.
inline std::string_view trim_xml_space(std::string_view text)
{
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The cell of a value that an XML workbook stores as a number, read as Excel and
// LibreOffice read it: white space around the number does not count, and the
// number is a date serial when `date`. Any other text is kept as Text, so that one
// odd cell does not cost the whole workbook; nothing but white space is Empty.
Cell stored_number_cell(std::string_view text, bool date);

// The text of a date-time cell: its serial number as the workbook stores it.
Cell date_serial_cell(double serial);
// The text of any formula error.
Cell error_cell();
// A stored number; one that is not finite (which no spreadsheet can hold) reads as an error.
Cell number_cell(double value);

// Receives a workbook's sheets in order while a format reader walks the file.
// A FormatError thrown while a sheet is open belongs to that sheet; one thrown
// before the first sheet means the file could not be opened.
class SheetCollector
{
  public:
    explicit SheetCollector(std::stop_token stop = {}) : budget_(std::move(stop)) {}
    // The stop request of the read, for the loops that do not go through a builder.
    const std::stop_token& stop() const noexcept { return budget_.stop(); }
    SheetBuilder& begin(std::string name, std::uint32_t max_rows, std::uint32_t max_columns);
    void end();
    // The sheet being read, if any.
    const std::string* open_sheet() const { return builder_ ? &name_ : nullptr; }
    bool started() const { return started_; }
    std::vector<Sheet> take() { return std::move(sheets_); }

  private:
    CellBudget budget_;
    std::optional<SheetBuilder> builder_;
    std::string name_;
    std::vector<Sheet> sheets_;
    bool started_ = false;
};

// Each reader throws FormatError when the file is not of its format or is damaged.
void read_xls(const std::filesystem::path& path, SheetCollector& sheets);
void read_xlsx(const std::filesystem::path& path, SheetCollector& sheets);
void read_xlsb(const std::filesystem::path& path, SheetCollector& sheets);
void read_ods(const std::filesystem::path& path, SheetCollector& sheets);
// The records of an XLS file's workbook stream (BIFF8, or BIFF5/BIFF7 of Excel
// 5.0 and 95), taken out of its compound file.
void read_biff(std::string_view stream, SheetCollector& sheets);

// Grid sizes of the formats.
inline constexpr std::uint32_t kBiff8Rows = 65'536, kBiff8Columns = 256;
inline constexpr std::uint32_t kOoxmlRows = 1'048'576, kOoxmlColumns = 16'384;

} // namespace ruvo::sheets
