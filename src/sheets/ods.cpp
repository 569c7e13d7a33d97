// ODS: the content.xml of an OpenDocument package, read as one XML stream.
// Repeated rows and cells are expanded only where they hold values, so the
// million empty rows that office suites write at a sheet's end cost nothing.

#include <charconv>
#include <cstring>

#include "sheets/ooxml.h"
#include "sheets/workbook.h"
#include "sheets/xml_stream.h"
#include "sheets/zip_package.h"

namespace ruvo::sheets
{
namespace
{

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// An absent attribute means once. The whole text must be a number from 1 up: "0", "3x" and a value
// too large for 64 bits all throw.
std::uint64_t repeat_count(XmlAttributes attributes, std::string_view name)
{
    const char* text = xml_attribute(attributes, kTable, name);
    if (text == nullptr) return 1;
    std::uint64_t value = 0;
    const std::size_t length = std::strlen(text);
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error != std::errc() || end != text + length || value == 0) throw FormatError("a repeat count is not valid");
    return value;
}

// Stays at the maximum instead of wrapping, so that huge runs of empty cells or rows cannot bring
// a position back into the grid.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Builds the sheets from the element events. A cell gathers its value between start_cell and
// finish_cell, a row keeps its filled cells in row_cells_, and finish_row hands them to the
// builder once per repeat.
class ContentReader : public XmlHandler
{
  public:
    explicit ContentReader(SheetCollector& sheets) : sheets_(sheets) {}

    void start(std::string_view uri, std::string_view name, XmlAttributes attributes) override
    {
        // Inside an annotation only the depth is counted, so a comment's paragraphs stay out of
        // the cell's text. An annotation holding one paragraph counts 1, 2, 1, 0, and normal
        // reading resumes after its own end tag.
        if (annotation_ > 0) {
            ++annotation_;
            return;
        }
        if (uri == kOffice && name == "annotation") {
            annotation_ = 1;
        } else if (uri == kTable) {
            start_table_element(name, attributes);
        } else if (uri == kText && in_cell_) {
            start_text_element(name, attributes);
        }
    }

    void end(std::string_view uri, std::string_view name) override
    {
        if (annotation_ > 0) {
            --annotation_;
            return;
        }
        // Paragraphs outside a cell were not counted at their start, hence the test for more than
        // zero.
        if (uri == kText && (name == "p" || name == "h") && in_paragraph_ > 0) --in_paragraph_;
        if (uri != kTable) return;
        if (name == "table") {
            if (--table_depth_ == 0) sheets_.end();
        } else if (table_depth_ != 1) {
            return; // tables nested in shapes are not part of the sheet
        } else if (name == "table-cell" || name == "covered-table-cell") {
            finish_cell();
        } else if (name == "table-row") {
            finish_row();
        }
    }

    void text(std::string_view chars) override
    {
        // Characters between elements, such as indentation, belong to no paragraph and are
        // dropped.
        if (in_paragraph_ > 0 && annotation_ == 0) {
            text_.append(chars);
            check_text_size(text_.size());
        }
    }

  private:
    void start_table_element(std::string_view name, XmlAttributes attributes)
    {
        if (name == "table") {
            // A table inside another only deepens the count; its rows and cells are then passed
            // over, and the outer sheet keeps its builder and position.
            if (table_depth_++ > 0) return;
            const char* table_name = xml_attribute(attributes, kTable, "name");
            builder_ = &sheets_.begin(table_name != nullptr ? table_name : "", kOoxmlRows, kOoxmlColumns);
            row_ = 0;
            return;
        }
        if (table_depth_ != 1) return;
        if (name == "table-row") {
            row_repeat_ = repeat_count(attributes, "number-rows-repeated");
            column_ = 0;
            row_cells_.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            start_cell(attributes);
        }
    }

    void start_text_element(std::string_view name, XmlAttributes attributes)
    {
        if (name == "p" || name == "h") {
            // The break goes between paragraphs, not before the first: "a" and "b" give "a", a
            // line feed, "b".
            if (paragraphs_++ > 0) text_.push_back('\n');
            ++in_paragraph_;
        } else if (in_paragraph_ == 0) {
            return;
        } else if (name == "s") {
            const char* count = xml_attribute(attributes, kText, "c");
            std::size_t spaces = 1;
            if (count != nullptr) {
                // from_chars leaves the value alone when it fails, so an unreadable count still
                // gives one space.
                std::from_chars(count, count + std::strlen(count), spaces);
                spaces = std::min<std::size_t>(spaces, 1024); // a hostile count must not allocate gigabytes
            }
            text_.append(spaces, ' ');
            check_text_size(text_.size()); // a run of space elements can outgrow the part
        } else if (name == "tab") {
            text_.push_back('\t');
        } else if (name == "line-break") {
            text_.push_back('\n');
        }
    }

    void start_cell(XmlAttributes attributes)
    {
        in_cell_ = true;
        paragraphs_ = 0;
        in_paragraph_ = 0;
        text_.clear();
        cell_repeat_ = repeat_count(attributes, "number-columns-repeated");
        cell_ = Cell();
        const char* type = xml_attribute(attributes, kOffice, "value-type");
        const char* extended = xml_attribute(attributes, kCalcExt, "value-type");
        has_type_ = type != nullptr;
        text_is_value_ = false;
        // Tested before the ordinary type, so a cell marked as an error becomes one whatever its
        // value-type says.
        if (extended != nullptr && std::strcmp(extended, "error") == 0) {
            cell_ = error_cell();
        } else if (type == nullptr) {
            text_is_value_ = true; // untyped content is text
        } else {
            cell_ = typed_value(type, attributes);
        }
    }

    Cell typed_value(std::string_view type, XmlAttributes attributes)
    {
        if (type == "float" || type == "percentage" || type == "currency") {
            const char* value = xml_attribute(attributes, kOffice, "value");
            // The paragraphs are not used in place of a missing value: text_is_value_ is still
            // false, so the cell stays empty.
            if (value == nullptr) return {};
            return stored_number_cell(value, false);
        }
        if (type == "boolean") {
            const char* value = xml_attribute(attributes, kOffice, "boolean-value");
            return Cell::boolean(value != nullptr && std::strcmp(value, "true") == 0);
        }
        // Dates and times keep the text of their attribute; they are not turned into serial
        // numbers.
        if (type == "date" || type == "time") {
            const char* value = xml_attribute(attributes, kOffice, type == "date" ? "date-value" : "time-value");
            return value != nullptr ? Cell::text(value) : Cell();
        }
        // A string: its value attribute when given, else the paragraphs.
        if (const char* value = xml_attribute(attributes, kOffice, "string-value")) return Cell::text(value);
        // Any type not handled above ends here too and takes its paragraphs as the value.
        text_is_value_ = true;
        return {};
    }

    void finish_cell()
    {
        in_cell_ = false;
        // A typed cell without paragraphs becomes an empty text, while an untyped one without text
        // stays an empty cell.
        if (text_is_value_ && (has_type_ || !text_.empty())) cell_ = Cell::text(std::move(text_));
        if (!cell_.is_empty()) {
            // The repeat is compared first so that the subtraction cannot wrap. In a grid of 10
            // columns, column 8 repeated 3 times fails, as 8 > 7; repeated twice it just fits.
            if (cell_repeat_ > kOoxmlColumns || column_ > kOoxmlColumns - cell_repeat_) {
                throw FormatError("a cell lies outside the sheet's grid");
            }
            for (std::uint64_t i = 0; i < cell_repeat_; ++i)
                row_cells_.emplace_back(column_ + i, cell_);
        }
        // Empty cells only move the column on, without a grid check, so a long empty run at a
        // row's end is accepted.
        column_ = saturating_add(column_, cell_repeat_);
        text_.clear();
    }

    void finish_row()
    {
        if (row_cells_.empty()) {
            row_ = saturating_add(row_, row_repeat_); // empty rows, however many, are only counted
            return;
        }
        // Same order of tests as for the columns. Bounding the repeat here also bounds the product
        // taken next.
        if (row_repeat_ > kOoxmlRows || row_ > kOoxmlRows - row_repeat_) {
            throw FormatError("a cell lies outside the sheet's grid");
        }
        // Refuse a repeat past the cap before expanding it cell by cell.
        if (row_repeat_ * row_cells_.size() > kMaxCells) {
            throw FormatError("the spreadsheet has more than " + std::to_string(kMaxCells) + " cells");
        }
        for (std::uint64_t i = 0; i < row_repeat_; ++i) {
            for (const auto& [column, cell] : row_cells_) {
                builder_->set(static_cast<std::uint32_t>(row_ + i), static_cast<std::uint32_t>(column), cell);
            }
        }
        row_ += row_repeat_;
        row_cells_.clear();
    }

    SheetCollector& sheets_;
    SheetBuilder* builder_ = nullptr;
    // The current row's cells that hold a value, each with its column, kept until the row ends
    // because the row itself may repeat.
    std::vector<std::pair<std::uint64_t, Cell>> row_cells_;
    std::string text_;
    Cell cell_;
    // Positions count from 0 and are 64 bits wide, since empty runs may carry them past the grid.
    std::uint64_t row_ = 0, row_repeat_ = 1, column_ = 0, cell_repeat_ = 1;
    // A table_depth_ of 1 means directly in a sheet's own table, the only level at which rows and
    // cells are read.
    int table_depth_ = 0, annotation_ = 0, paragraphs_ = 0, in_paragraph_ = 0;
    bool in_cell_ = false, has_type_ = false, text_is_value_ = false;
};

} // namespace

// Checks the package before parsing: content.xml must be there, while a missing mimetype entry is
// accepted. Sheets go to the collector as their tables are met.
void read_ods(const std::filesystem::path& path, SheetCollector& sheets)
{
    const ZipPackage package(path, sheets.stop());
    if (!package.has("content.xml")) throw FormatError("not an OpenDocument package (no content.xml)");
    if (package.has("mimetype")) {
        std::string type;
        package.stream("mimetype", [&](std::string_view chunk) {
            // Enough for the comparison: at most 511 bytes are kept, 255 and then one last piece
            // of 256, however long the entry is.
            if (type.size() < 256) type.append(chunk.substr(0, 256));
        });
        // Only the beginning has to match, so a template's type, which adds "-template", passes as
        // well.
        if (type.rfind(kMimeType, 0) != 0) throw FormatError("not an OpenDocument spreadsheet");
    }
    ContentReader reader(sheets);
    parse_xml_part(package, "content.xml", reader);
    sheets.end();
}

} // namespace ruvo::sheets
