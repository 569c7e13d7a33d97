#pragma once
// The in-memory form of tabular data: what the spreadsheet readers and the PDF
// table reader produce, and what the writers and the Typst route consume.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ruvo {

// One cell: empty, a text, a number or a boolean. Dates and errors arrive as text.
class Cell {
public:
    enum class Kind { Empty, Text, Number, Bool };

    Cell() = default;
    static Cell text(std::string value) { return Cell(Value(std::in_place_index<1>, std::move(value))); }
    static Cell number(double value) { return Cell(Value(std::in_place_index<2>, value)); }
    static Cell boolean(bool value) { return Cell(Value(std::in_place_index<3>, value)); }

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    bool is_empty() const noexcept { return kind() == Kind::Empty; }
    // Only valid for the matching kind.
    const std::string& as_text() const { return std::get<1>(value_); }
    double as_number() const { return std::get<2>(value_); }
    bool as_bool() const { return std::get<3>(value_); }

    friend bool operator==(const Cell&, const Cell&) = default;

private:
    using Value = std::variant<std::monostate, std::string, double, bool>;
    explicit Cell(Value value) : value_(std::move(value)) {}
    Value value_;
};

using Row = std::vector<Cell>;

// A named table. rows[r][c] belongs at spreadsheet row r + 1, column c + 1;
// rows may differ in length and may hold no cell at all.
struct Sheet {
    std::string name;
    std::vector<Row> rows;

    friend bool operator==(const Sheet&, const Sheet&) = default;
};

// The text a cell shows: "" for empty, whole numbers below 10^15 as integers,
// other numbers as their shortest round-trip decimal without exponent, TRUE/FALSE.
std::string cell_text(const Cell& cell);

// The shortest decimal that reads back as the same value, positional (no
// exponent), without a decimal point when whole; negative zero gives "-0".
std::string shortest_decimal(double value);

// Names that a workbook accepts, one per sheet: forbidden characters removed,
// at most 31 characters, "Sheet{n}" for a blank name, made unique ignoring ASCII case.
std::vector<std::string> sheet_names(const std::vector<Sheet>& sheets);

// The cell for one table field (a CSV field, a PDF table cell's text): Empty when
// blank, Number when it is a plain decimal (thousands commas allowed), else the
// trimmed Text. Never Bool.
Cell parse_cell_number(std::string_view field);

}  // namespace ruvo
