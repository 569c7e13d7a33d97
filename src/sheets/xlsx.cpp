// XLSX and XLSM: SpreadsheetML parts in a ZIP package, read as XML streams.

#include <charconv>
#include <cstring>

#include "sheets/date_formats.h"
#include "sheets/ooxml.h"
#include "sheets/workbook.h"
#include "sheets/xml_stream.h"
#include "sheets/zip_package.h"

namespace ruvo::sheets
{
namespace
{

// The whole text must be decimal digits that fit 32 bits. Empty text, a sign, a space or a value
// above 4294967295 throws, with what naming the field in the message.
std::uint32_t parse_index(std::string_view text, const char* what)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw FormatError(std::string("a ") + what + " is not a number");
    }
    return value;
}

// Gathers the sheets in document order, which is the order read_xlsx hands them on.
class WorkbookPartReader : public XmlHandler
{
  public:
    struct Listed {
        std::string name, relationship;
    };
    std::vector<Listed> sheets;

    void start(std::string_view, std::string_view name, XmlAttributes attributes) override
    {
        if (name == "sheet") {
            const char* sheet_name = xml_attribute(attributes, "name");
            const char* id = xml_attribute(attributes, "id"); // r:id
            if (sheet_name == nullptr) throw FormatError("a sheet has no name");
            // A missing id is kept as an empty relationship, so the lookup in read_xlsx decides
            // what becomes of the sheet, whereas a missing name ends the read.
            sheets.push_back({decode_ooxml_escapes(sheet_name), id != nullptr ? id : ""});
        }
    }
    void end(std::string_view, std::string_view) override {}
};

// Shared strings: rich runs are joined; phonetic guides (rPh) are not part of the text.
class SharedStringsReader : public XmlHandler
{
  public:
    // Fills the caller's vector in place, one entry per si element, so an entry's position is the
    // index that cells use.
    explicit SharedStringsReader(std::vector<Cell>& strings) : strings_(strings) {}

    void start(std::string_view, std::string_view name, XmlAttributes) override
    {
        if (name == "si") {
            current_.clear();
        } else if (name == "rPh") {
            // A counter lets start tell whether a t element lies inside a phonetic guide, whose
            // text must not be captured.
            ++phonetic_;
        } else if (name == "t" && phonetic_ == 0) {
            capture_ = true;
        }
    }
    void end(std::string_view, std::string_view name) override
    {
        if (name == "t") {
            capture_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        } else if (name == "si") {
            // An si without any text still adds an empty entry, since skipping it would shift the
            // indices after it. The size is counted before escapes are decoded, and both limits
            // are tested before the entry is added.
            bytes_ += current_.size();
            if (bytes_ > kMaxStringBytes || strings_.size() >= kMaxCells) {
                throw FormatError("the shared-string table is too large");
            }
            strings_.push_back(Cell::text(decode_ooxml_escapes(std::move(current_))));
            // The move above leaves current_ in an unspecified state, so it is cleared before
            // reuse.
            current_.clear();
        }
    }
    void text(std::string_view chars) override
    {
        // Appends, because the runs of a rich string each bring their own t element and together
        // form one text.
        if (capture_) current_.append(chars);
    }

  private:
    std::vector<Cell>& strings_;
    std::string current_;
    std::uint64_t bytes_ = 0;
    int phonetic_ = 0;
    bool capture_ = false;
};

class StylesReader : public XmlHandler
{
  public:
    // Passes formats and cell styles to the caller's DateStyles as they are met. It does not call
    // resolve, which load_styles does after parsing.
    explicit StylesReader(DateStyles& styles) : styles_(styles) {}

    void start(std::string_view, std::string_view name, XmlAttributes attributes) override
    {
        if (name == "numFmt") {
            const char* id = xml_attribute(attributes, "numFmtId");
            const char* code = xml_attribute(attributes, "formatCode");
            if (id != nullptr && code != nullptr) styles_.add_format(parse_index(id, "number format id"), code);
        } else if (name == "cellXfs") {
            // Other lists in the styles part hold xf elements too. Only those in cellXfs are what
            // a cell's s attribute counts, so the flag keeps the others out.
            in_cell_styles_ = true;
        } else if (name == "xf" && in_cell_styles_) {
            const char* id = xml_attribute(attributes, "numFmtId");
            // An xf without a format id is added with id 0 instead of being skipped, so that the
            // styles after it keep their positions.
            styles_.add_style(id != nullptr ? parse_index(id, "number format id") : 0);
        }
    }
    void end(std::string_view, std::string_view name) override
    {
        if (name == "cellXfs") in_cell_styles_ = false;
    }

  private:
    DateStyles& styles_;
    bool in_cell_styles_ = false;
};

// "AB12" -> row 11, column 27 (0-based).
bool parse_reference(const char* text, std::uint32_t& row, std::uint32_t& column)
{
    // Both outputs are written only on success, so a caller's defaults survive a refused
    // reference.
    std::uint64_t col = 0, r = 0;
    const char* p = text;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        // Letters are base-26 digits running from A = 1 to Z = 26. For "AB", col becomes 1, then 1
        // * 26 + 2 = 28, which is column 27 counted from 0. Testing the limit inside the loop
        // stops a long run of letters before it can overflow.
        col = col * 26 + static_cast<std::uint64_t>(*p - 'A' + 1);
        if (col > kOoxmlColumns) return false;
    }
    if (p == text) return false;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + static_cast<std::uint64_t>(*p - '0');
        if (r > kOoxmlRows) return false;
    }
    // Refuses "AB" for lack of digits, "A1B" for the trailing letter and "A0" because rows count
    // from 1. Lowercase letters and "$" are not accepted either.
    if (p == digits || *p != '\0' || r == 0) return false;
    row = static_cast<std::uint32_t>(r - 1);
    column = static_cast<std::uint32_t>(col - 1);
    return true;
}

// Works as a small state machine: start_cell resets the cell's state, v or inline t elements
// switch capture on, text collects into value_, and finish_cell turns the result into a cell.
// Strings and styles are only referenced and must outlive the reader.
class WorksheetReader : public XmlHandler
{
  public:
    WorksheetReader(SheetBuilder& builder, const std::vector<Cell>& strings, const DateStyles& styles)
        : builder_(builder), strings_(strings), styles_(styles)
    {
    }

    void start(std::string_view, std::string_view name, XmlAttributes attributes) override
    {
        if (name == "c") {
            start_cell(attributes);
        } else if (name == "v") {
            capture_ = in_cell_;
            // Set even if the element turns out empty, so finish_cell can tell an empty value from
            // no value at all.
            has_value_ = in_cell_;
        } else if (name == "t") {
            capture_ = in_cell_ && in_inline_ && phonetic_ == 0;
            // Uses |= so that a t inside a phonetic guide, which is not captured, cannot undo a
            // value already seen.
            has_value_ |= capture_;
        } else if (name == "is") {
            in_inline_ = in_cell_;
            has_value_ |= in_cell_;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "row") {
            const char* r = xml_attribute(attributes, "r");
            // Row numbers become 0-based, and a row without one follows the previous row. Unsigned
            // wrap-around is intended: after UINT32_MAX the next row is 0, while r="0" wraps to
            // UINT32_MAX and is caught on the next line.
            row_ = r != nullptr ? parse_index(r, "row number") - 1 : row_ + 1;
            if (r != nullptr && row_ + 1 == 0) throw FormatError("a row number is 0");
            // Cells without a reference are placed by counting, which starts again in each row.
            next_column_ = 0;
        } else if (name == "sheetData") {
            row_ = UINT32_MAX; // the first row without a number is row 1
        } else if (name == "dimension") {
            expect_rows(xml_attribute(attributes, "ref"));
        }
    }

    void end(std::string_view, std::string_view name) override
    {
        if (name == "c") {
            finish_cell();
        } else if (name == "v" || name == "t") {
            capture_ = false;
        } else if (name == "is") {
            in_inline_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        }
    }

    void text(std::string_view chars) override
    {
        if (capture_) value_.append(chars);
    }

  private:
    void start_cell(XmlAttributes attributes)
    {
        in_cell_ = true;
        has_value_ = false;
        value_.clear();
        type_ = 'n';
        style_ = 0;
        // The position defaults to the next free one in the current row. An r attribute replaces
        // both row and column, but leaves row_ as it is.
        cell_row_ = row_;
        cell_column_ = next_column_;
        // The attributes are name and value pointers in turn, ended by a null name, so one pass
        // picks up all three.
        for (XmlAttributes a = attributes; a[0] != nullptr; a += 2) {
            const char* key = a[0];
            if (key[0] == '\0' || key[1] != '\0') continue; // all three are one letter long
            if (key[0] == 'r') {
                if (!parse_reference(a[1], cell_row_, cell_column_)) throw FormatError("a cell reference is not valid");
            } else if (key[0] == 't') {
                type_ = type_code(a[1]);
            } else if (key[0] == 's') {
                style_ = parse_index(a[1], "cell style");
            }
        }
        // Happens only for a cell without a reference before any row. A parsed reference cannot
        // give this value, as its row is limited to kOoxmlRows.
        if (cell_row_ == UINT32_MAX) throw FormatError("a cell lies outside any row");
        // Counting goes on from an explicit reference: after C5, in column 2, a cell without one
        // lands in column 3.
        next_column_ = cell_column_ + 1;
    }

    // "A1:J100000" (or "A1" alone) announces the used area; a damaged one is ignored.
    void expect_rows(const char* area)
    {
        if (area == nullptr) return;
        const char* colon = std::strchr(area, ':');
        std::uint32_t last_row = 0, last_column = 0;
        // For "A1:J100000" the part after the colon gives last row 99999, so 100000 rows are
        // announced. The column is parsed only because the function needs somewhere to put it.
        if (parse_reference(colon != nullptr ? colon + 1 : area, last_row, last_column)) {
            builder_.expect_rows(last_row + 1);
        }
    }

    static char type_code(const char* t)
    {
        const std::string_view type(t);
        if (type == "s") return 's';
        if (type == "str") return 'f';
        if (type == "inlineStr") return 'i';
        if (type == "b") return 'b';
        if (type == "e") return 'e';
        if (type == "d") return 'd';
        // An absent, unknown or "n" type is treated as a number, matching the default in
        // start_cell.
        return 'n';
    }

    void finish_cell()
    {
        in_cell_ = false;
        in_inline_ = false;
        // A cell that carries only a style has no v or is element and sets nothing.
        if (!has_value_) return;
        switch (type_) {
        case 's': {
            // Surrounding space is trimmed first, because parse_index refuses it.
            const std::uint32_t index = parse_index(trim_xml_space(value_), "shared string index");
            if (index >= strings_.size()) throw FormatError("a shared string index is out of range");
            builder_.set(cell_row_, cell_column_, strings_[index]); // shares a long text
            break;
        }
        case 'f':
        case 'i':
            builder_.set(cell_row_, cell_column_, Cell::text(decode_ooxml_escapes(std::move(value_))));
            break;
        case 'd':
            // Cells of type d hold their date as text, which is kept as written instead of being
            // turned into a serial number.
            builder_.set(cell_row_, cell_column_, Cell::text(std::move(value_)));
            break;
        case 'b': {
            const std::string_view value = trim_xml_space(value_);
            // Anything other than "1" or "true" counts as false.
            builder_.set(cell_row_, cell_column_, Cell::boolean(value == "1" || value == "true"));
            break;
        }
        case 'e':
            builder_.set(cell_row_, cell_column_, error_cell());
            break;
        default: {
            // An empty v in a number cell gives no cell, whereas in the text types it gives an
            // empty text.
            if (value_.empty()) return;
            const bool date = styles_.is_date(style_);
            // A plain number goes straight in, as fast as can be; the odd values take the full rule.
            if (const std::optional<double> number = parse_stored_number(value_)) {
                builder_.set(cell_row_, cell_column_, date ? date_serial_cell(*number) : number_cell(*number));
            } else if (Cell cell = stored_number_cell(value_, date); !cell.is_empty()) {
                builder_.set(cell_row_, cell_column_, std::move(cell));
            }
        }
        }
        value_.clear();
    }

    SheetBuilder& builder_;
    const std::vector<Cell>& strings_;
    const DateStyles& styles_;
    std::string value_;
    // row_ starts at UINT32_MAX to mean that no row has begun, and adding 1 to it gives row 0.
    std::uint32_t row_ = UINT32_MAX, next_column_ = 0, cell_row_ = 0, cell_column_ = 0, style_ = 0;
    int phonetic_ = 0;
    char type_ = 'n';
    bool in_cell_ = false, in_inline_ = false, capture_ = false, has_value_ = false;
};

// Each string as a text cell, so that the cells referring to it share its bytes.
std::vector<Cell> load_shared_strings(const ZipPackage& package, const std::string& part)
{
    std::vector<Cell> strings;
    if (!part.empty() && package.has(part)) {
        SharedStringsReader reader(strings);
        parse_xml_part(package, part, reader, XmlNames::Local);
    }
    return strings;
}

DateStyles load_styles(const ZipPackage& package, const std::string& part)
{
    DateStyles styles;
    if (!part.empty() && package.has(part)) {
        StylesReader reader(styles);
        parse_xml_part(package, part, reader);
    }
    // Runs after everything has been added, and also when there is no styles part, so the caller
    // gets a resolved object either way.
    styles.resolve();
    return styles;
}

} // namespace

void read_xlsx(const std::filesystem::path& path, SheetCollector& sheets)
{
    const ZipPackage package(path, sheets.stop());
    const std::string workbook_part = main_document_part(package, "xl/workbook.xml");
    if (!package.has(workbook_part)) throw FormatError("not an Excel workbook (no workbook part)");
    // The sheet list is complete before any worksheet is opened, as parsing fills it in full.
    WorkbookPartReader listing;
    parse_xml_part(package, workbook_part, listing);

    const WorkbookLinks links = workbook_links(package, workbook_part);
    const std::vector<Cell> strings = load_shared_strings(package, links.shared_strings);
    const DateStyles styles = load_styles(package, links.styles);

    // Dates are given as the serial numbers stored, so the 1904 date system needs no handling.
    for (auto& listed : listing.sheets) {
        SheetBuilder& builder = sheets.begin(std::move(listed.name), kOoxmlRows, kOoxmlColumns);
        const std::optional<std::string> part = links.worksheet(package, listed.relationship);
        // begin was already called, so a sheet without a worksheet part keeps its place in the
        // order and just has no cells.
        if (!part) continue;
        // Each sheet gets a new reader, so row, column and capture state never carry over from the
        // one before.
        WorksheetReader reader(builder, strings, styles);
        parse_xml_part(package, *part, reader, XmlNames::Local);
    }
    sheets.end();
}

} // namespace ruvo::sheets
