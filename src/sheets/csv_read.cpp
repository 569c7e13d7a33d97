// CSV and TSV input: one sheet, every field through parse_cell_number.

#include <string>

#include "core/error.h"
#include "sheets/read.h"
#include "sheets/workbook.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Comma unless another of ; tab | is strictly more frequent in the first line;
// ties go to comma, then semicolon, then tab.
char detect_delimiter(std::string_view text)
{
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t comma = 0, semicolon = 0, tab = 0, bar = 0;
    for (char c : line) {
        comma += c == ',';
        semicolon += c == ';';
        tab += c == '\t';
        bar += c == '|';
    }
    if (comma >= semicolon && comma >= tab && comma >= bar) return ',';
    if (semicolon >= tab && semicolon >= bar) return ';';
    if (tab >= bar) return '\t';
    return '|';
}

// Splits the text into records of fields: quotes around fields, "" for a quote
// inside them, CR, LF and CR LF end a record, blank lines yield none. The
// delimiters, quotes and line ends are ASCII, so Latin-1 bytes split the same.
class CsvParser
{
  public:
    CsvParser(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    // Skips blank lines; false at the end of the text.
    bool next_record()
    {
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
        return pos_ < text_.size();
    }

    // Reads one field; true when it was the last one of its record. A quote
    // opens quoting only at the start of a field; elsewhere it is a character.
    // A field longer than the cell-text cap ends the read before it is kept.
    bool read_field(std::string& field)
    {
        const auto keep = [&field](char c) {
            field.push_back(c);
            if (field.size() > sheets::kMaxTextBytes) sheets::check_text_size(field.size());
        };
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            while (pos_ < text_.size()) {
                const char c = text_[pos_++];
                if (c != '"') {
                    keep(c);
                } else if (pos_ < text_.size() && text_[pos_] == '"') {
                    keep('"');
                    ++pos_;
                } else {
                    break;
                }
            }
        }
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == delimiter_) return false;
            if (c == '\n' || c == '\r') {
                if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
                return true;
            }
            keep(c);
        }
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    char delimiter_;
};

} // namespace

CsvDialect detect_csv_dialect(std::string_view bytes)
{
    // The delimiters are ASCII, so the raw first line counts them as the decoded one would.
    return {detect_delimiter(bytes), is_valid_utf8(bytes) ? CsvEncoding::Utf8 : CsvEncoding::Latin1};
}

Sheet read_csv_bytes(std::string_view bytes, std::string name, std::stop_token stop)
{
    const CsvDialect dialect = detect_csv_dialect(bytes);
    const bool latin1 = dialect.encoding == CsvEncoding::Latin1;
    if (!latin1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    Sheet sheet{std::move(name), {}};
    // The same caps as a workbook's: a file of commas is millions of empty cells.
    sheets::CellBudget budget(std::move(stop));
    CsvParser parser(bytes, dialect.delimiter);
    std::string field, decoded;
    std::uint32_t until_stop_check = 0;
    try {
        while (parser.next_record()) {
            Row row;
            for (bool record_ends = false; !record_ends;) {
                field.clear();
                record_ends = parser.read_field(field);
                if (latin1) {
                    decoded.clear();
                    append_latin1(decoded, field);
                    field.swap(decoded);
                }
                budget.take(1);
                Cell cell = parse_cell_number(field);
                budget.take_text(sheets::text_bytes(cell));
                row.push_back(std::move(cell));
                if (++until_stop_check == 4096) {
                    until_stop_check = 0;
                    budget.check_stop();
                }
            }
            sheet.rows.push_back(std::move(row));
        }
    } catch (const sheets::FormatError& error) {
        throw EngineError::unsupported(std::string("could not open the spreadsheet: ") + error.what());
    }
    return sheet;
}

} // namespace ruvo
