#pragma once
// The in-memory form of tabular data: what the spreadsheet readers and the PDF
// table reader produce, and what the writers and the Typst route consume.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// One cell: empty, a text, a number or a boolean. Dates and errors arrive as text.
// A cell takes sixteen bytes, so a million of them fit in 16 MB: a text of up to
// 13 bytes is kept inside the cell, a longer one in a buffer that copies of the
// cell share (its count of owners is atomic, so copies may live on other threads).
class Cell
{
  public:
    enum class Kind { Empty, Text, Number, Bool };

    Cell() noexcept { tag(Tag::Empty); }
    Cell(const Cell& other);
    Cell(Cell&& other) noexcept : Cell() { take(other); }
    Cell& operator=(const Cell& other);
    Cell& operator=(Cell&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~Cell() { release(); }

    static Cell text(std::string_view value);
    static Cell number(double value) noexcept;
    static Cell boolean(bool value) noexcept;

    Kind kind() const noexcept
    {
        constexpr Kind kinds[] = {Kind::Empty, Kind::Text, Kind::Text, Kind::Number, Kind::Bool};
        return kinds[bytes_[kTagByte]];
    }
    bool is_empty() const noexcept { return kind() == Kind::Empty; }
    // Only valid for the matching kind. A text is followed in memory by a NUL, so
    // its data() can go to C interfaces.
    std::string_view as_text() const noexcept;
    double as_number() const noexcept;
    bool as_bool() const noexcept { return bytes_[0] != 0; }

    friend bool operator==(const Cell& a, const Cell& b) noexcept;

  private:
    enum class Tag : unsigned char { Empty, ShortText, LongText, Number, Bool };
    // A long text's buffer: the count of cells that own it, then the bytes and a NUL.
    struct SharedText {
        std::atomic<std::uint32_t> refs{1};
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr std::size_t kShortText = 13; // bytes 0-13 hold the text and its NUL
    static constexpr std::size_t kLengthByte = 14, kTagByte = 15;

    Tag tag() const noexcept { return static_cast<Tag>(bytes_[kTagByte]); }
    void tag(Tag value) noexcept { bytes_[kTagByte] = static_cast<unsigned char>(value); }
    void take(Cell& other) noexcept;
    void release() noexcept;
    SharedText* shared() const noexcept;

    // Short text: the bytes, its length at kLengthByte. Long text: a SharedText
    // (pointer at 0, 32-bit length at 8). Number: the double at 0. Bool: byte 0.
    alignas(8) unsigned char bytes_[16];
};
static_assert(sizeof(Cell) == 16);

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

} // namespace ruvo
