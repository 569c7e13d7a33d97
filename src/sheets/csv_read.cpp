// CSV and TSV input: one sheet, every field through parse_cell_number.

#include <string>

#include "sheets/read.h"

namespace ruvo
{
namespace
{

bool is_valid_utf8(std::string_view bytes)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > bytes.size() || byte(i + 1) < low || byte(i + 1) > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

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

// Splits the text into records: quotes around fields, "" for a quote inside
// them, CR, LF and CR LF end a record, blank lines yield none.
class CsvParser
{
  public:
    CsvParser(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    bool next(std::vector<std::string>& fields)
    {
        fields.clear();
        // Blank lines are not records.
        while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
        if (pos_ >= text_.size()) return false;
        std::string field;
        for (;;) {
            field.clear();
            const bool record_ends = read_field(field);
            fields.push_back(std::move(field));
            if (record_ends) return true;
        }
    }

  private:
    // Reads one field; true when it was the last one of its record. A quote
    // opens quoting only at the start of a field; elsewhere it is a character.
    bool read_field(std::string& field)
    {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            while (pos_ < text_.size()) {
                const char c = text_[pos_++];
                if (c != '"') {
                    field.push_back(c);
                } else if (pos_ < text_.size() && text_[pos_] == '"') {
                    field.push_back('"');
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
            field.push_back(c);
        }
        return true;
    }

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

Sheet read_csv_bytes(std::string_view bytes, std::string name)
{
    const CsvDialect dialect = detect_csv_dialect(bytes);
    std::string decoded;
    std::string_view text = bytes;
    if (dialect.encoding == CsvEncoding::Latin1) {
        decoded = latin1_to_utf8(bytes);
        text = decoded;
    } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Sheet sheet{std::move(name), {}};
    CsvParser parser(text, dialect.delimiter);
    std::vector<std::string> fields;
    while (parser.next(fields)) {
        Row row;
        row.reserve(fields.size());
        for (const std::string& field : fields)
            row.push_back(parse_cell_number(field));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

} // namespace ruvo
