/*
 * Implements the compact cell, its conversions to and from text, and the naming of sheets. A
 * cell's last byte is a tag that says how the other bytes are to be read, so the factories fill
 * the bytes and set the tag, while copying, moving and releasing act on it. Long texts live in
 * counted buffers shared between cells. parse_cell_number builds cells from raw fields, and
 * cell_text turns cells back into text.
 */
#include "sheets/sheet.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kMaxSheetNameChars = 31;

// Byte offset just past the first `count` UTF-8 characters of the text.
std::size_t prefix_bytes(std::string_view text, std::size_t count)
{
    // Each step takes one byte plus the continuation bytes (10xxxxxx) after it, so a character is
    // never split. A text shorter than the count gives its full size.
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

std::string base_sheet_name(std::string_view name, std::size_t position)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name) {
        if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) kept.push_back(c);
    }
    // Cutting comes before trimming, so a space left at the cut does not end the name. Forbidden
    // characters are already gone and don't use up the limit.
    const std::string_view cut = trim_space(std::string_view(kept).substr(0, prefix_bytes(kept, kMaxSheetNameChars)));
    if (cut.empty()) return "Sheet" + std::to_string(position);
    return std::string(cut);
}

// A filter on characters only: it keeps out "inf" and "nan", which from_chars would accept.
// Misplaced signs and points, as in "1-2" or "1.2.3", pass here and fail in read_decimal.
bool is_numeric_text(std::string_view text)
{
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    if (!digit) return false;
    // Leading zeros mark codes (007, 00.5), not quantities.
    return text.size() < 2 || text[0] != '0' || text[1] == '.';
}

// Reads the whole text as a decimal: an optional sign, digits with at most one
// point, at least one digit. from_chars alone would take neither "+" nor ".5".
bool read_decimal(std::string_view text, double& value)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // from_chars takes a minus itself, so without this test "--5" would be read as 5.
    if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (negative) value = -value;
    return true;
}

} // namespace

// Delegating to Cell() sets the tag to Empty first; the assignment calls release(), which must not
// find an uninitialized tag.
Cell::Cell(const Cell& other) : Cell()
{
    *this = other;
}

Cell& Cell::operator=(const Cell& other)
{
    if (this == &other) return *this;
    // A copy of a long text shares its buffer: a workbook that repeats one large
    // text in many cells holds it once.
    if (other.tag() == Tag::LongText) other.shared()->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    return *this;
}

// Valid only under the LongText tag; for other kinds these bytes are not a pointer.
Cell::SharedText* Cell::shared() const noexcept
{
    SharedText* text = nullptr;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
}

// Moves ownership without touching the count. The receiving cell must own nothing, since its bytes
// are overwritten, and the source becomes Empty so that its destructor doesn't drop the same
// reference.
void Cell::take(Cell& other) noexcept
{
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.tag(Tag::Empty);
}

void Cell::release() noexcept
{
    if (tag() == Tag::LongText) {
        SharedText* text = shared();
        // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
        // The acquire-release order makes the other owners' use of the buffer finish before it is
        // freed.
        if (text->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            text->~SharedText();
            ::operator delete(text);
        }
    }
    tag(Tag::Empty);
}

Cell Cell::text(std::string_view value)
{
    Cell cell;
    // A text of 13 bytes fills bytes 0-12, with its NUL at 13, length at 14 and tag at 15. One of
    // 14 bytes goes to a buffer.
    if (value.size() <= kShortText) {
        std::memcpy(cell.bytes_, value.data(), value.size());
        cell.bytes_[value.size()] = 0;
        cell.bytes_[kLengthByte] = static_cast<unsigned char>(value.size());
        cell.tag(Tag::ShortText);
        return cell;
    }
    if (value.size() > UINT32_MAX) throw std::length_error("a cell's text is longer than 4 GiB");
    // Header, text and NUL share one allocation, and the count starts at 1 for this cell.
    // release() therefore has to destroy the header and free the raw memory separately.
    auto* text = new (::operator new(sizeof(SharedText) + value.size() + 1)) SharedText{};
    char* data = text->bytes();
    std::memcpy(data, value.data(), value.size());
    data[value.size()] = 0;
    const auto size = static_cast<std::uint32_t>(value.size());
    std::memcpy(cell.bytes_, &text, sizeof text);
    std::memcpy(cell.bytes_ + 8, &size, sizeof size);
    cell.tag(Tag::LongText);
    return cell;
}

Cell Cell::number(double value) noexcept
{
    Cell cell;
    std::memcpy(cell.bytes_, &value, sizeof value);
    cell.tag(Tag::Number);
    return cell;
}

Cell Cell::boolean(bool value) noexcept
{
    Cell cell;
    cell.bytes_[0] = value ? 1 : 0;
    cell.tag(Tag::Bool);
    return cell;
}

// A short text's view points into the cell itself, so it must not outlive the cell or a change to
// it.
std::string_view Cell::as_text() const noexcept
{
    if (tag() == Tag::ShortText) return {reinterpret_cast<const char*>(bytes_), bytes_[kLengthByte]};
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_ + 8, sizeof size);
    return {shared()->bytes(), size};
}

double Cell::as_number() const noexcept
{
    double value = 0;
    std::memcpy(&value, bytes_, sizeof value);
    return value;
}

bool operator==(const Cell& a, const Cell& b) noexcept
{
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Cell::Kind::Empty:
        return true;
    case Cell::Kind::Text:
        return a.as_text() == b.as_text();
    case Cell::Kind::Number:
        // Compared as doubles: 0 equals negative zero, and NaN equals nothing, not even itself.
        return a.as_number() == b.as_number();
    case Cell::Kind::Bool:
        return a.as_bool() == b.as_bool();
    }
    return false;
}

std::string shortest_decimal(double value)
{
    // Fixed notation of the largest and smallest doubles runs to about 330 characters.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string cell_text(const Cell& cell)
{
    switch (cell.kind()) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text:
        return std::string(cell.as_text());
    case Cell::Kind::Number: {
        const double x = cell.as_number();
        if (x == 0) return "0"; // negative zero too
        return shortest_decimal(x);
    }
    case Cell::Kind::Bool:
        return cell.as_bool() ? "TRUE" : "FALSE";
    }
    return {};
}

// Sheets called "Data", "data" and "DATA" become "Data", "data (2)" and "DATA (3)": the comparison
// ignores case, but each name keeps its own spelling.
std::vector<std::string> sheet_names(const std::vector<Sheet>& sheets)
{
    std::vector<std::string> names;
    names.reserve(sheets.size());
    // The names given so far, folded to lower case, and for each base name the
    // next number to try: names are only ever added, so a number found taken stays
    // taken, and a workbook of thousands of equal names costs linear time.
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, unsigned> next_number;
    taken.reserve(sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string base = base_sheet_name(sheets[i].name, i + 1);
        std::string candidate = base;
        if (taken.contains(ascii_lower(candidate))) {
            unsigned& k = next_number.try_emplace(ascii_lower(base), 2).first->second;
            for (;; ++k) {
                const std::string suffix = " (" + std::to_string(k) + ")";
                // The base is shortened to make room for the suffix: with " (2)", at most 27 of
                // its characters stay.
                candidate = base.substr(0, prefix_bytes(base, kMaxSheetNameChars - utf8_char_count(suffix))) + suffix;
                // A numbered name can be taken too, for instance by an earlier sheet that was
                // itself called "Data (2)".
                if (!taken.contains(ascii_lower(candidate))) break;
            }
            // The break skips the loop's own increment, so the number just used is passed over
            // here.
            ++k;
        }
        taken.insert(ascii_lower(candidate));
        names.push_back(std::move(candidate));
    }
    return names;
}

Cell parse_cell_number(std::string_view field)
{
    const std::string_view trimmed = trim_space(field);
    if (trimmed.empty()) return {};
    // Commas are dropped only in this copy: "1,234.5" becomes the number 1234.5, while a field
    // that turns out to be text keeps its commas.
    std::string plain;
    plain.reserve(trimmed.size());
    for (char c : trimmed) {
        if (c != ',') plain.push_back(c);
    }
    double value = 0;
    // The filter has to run before the conversion. Codes such as "007", exponents such as "1e5"
    // and numbers too large for a double all stay text.
    if (is_numeric_text(plain) && read_decimal(plain, value) && std::isfinite(value)) return Cell::number(value);
    return Cell::text(std::string(trimmed));
}

} // namespace ruvo
