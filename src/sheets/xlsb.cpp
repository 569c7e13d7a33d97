// XLSB: the binary records of Excel's binary workbook, in a ZIP package.
// Each record is a type and a size, both variable-length integers, then its data.

#include <functional>

#include "sheets/byte_reader.h"
#include "sheets/date_formats.h"
#include "sheets/ooxml.h"
#include "sheets/workbook.h"
#include "sheets/zip_package.h"

namespace ruvo::sheets
{
namespace
{

// Record types used here.
enum : std::uint32_t {
    kRowHeader = 0,
    // The cell types from here to kFormulaError must stay one unbroken range, because
    // read_worksheet tests for a cell with a single comparison against both ends.
    kCellBlank = 1,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellString = 6,
    kCellSharedString = 7,
    kFormulaString = 8,
    kFormulaNumber = 9,
    kFormulaBool = 10,
    kFormulaError = 11,
    kSharedStringItem = 19,
    kFormat = 44,
    kCellStyle = 47,
    kCellRichString = 62,
    kBeginBook = 131,
    kSheetEntry = 156,
    kBeginCellStyles = 617,
    kEndCellStyles = 618,
};

// No record Excel writes comes near this; a larger size marks a damaged file.
constexpr std::size_t kMaxRecordBytes = 16u << 20;

using RecordFn = std::function<void(std::uint32_t type, ByteReader data)>;

// Splits a part's byte stream into records as the chunks arrive.
class RecordStream
{
  public:
    // Keeps a reference to the callback, not a copy, so the callback must outlive the stream. In
    // read_records it does, since the stream is a local there.
    explicit RecordStream(const RecordFn& on_record) : on_record_(on_record) {}

    // Chunks may cut a record anywhere, even inside its header. Whole records go to the callback
    // and the unfinished tail waits in pending_ for the next chunk. The ByteReader passed on
    // points into pending_, so a callback must copy whatever it wants to keep.
    void feed(std::string_view chunk)
    {
        pending_.append(chunk);
        std::size_t pos = 0;
        for (;;) {
            std::uint32_t type = 0, size = 0;
            std::size_t header = 0;
            // pos has not moved at this point, so an incomplete header is read again from its
            // first byte once more data is there.
            if (!read_header(std::string_view(pending_).substr(pos), type, size, header)) break;
            // The subtraction cannot wrap, as the header was just read from these bytes. With 7
            // bytes pending, a 2-byte header and a size of 10, only 5 data bytes are present, so
            // the record waits.
            if (pending_.size() - pos - header < size) break;
            on_record_(type, ByteReader(std::string_view(pending_).substr(pos + header, size)));
            pos += header + size;
        }
        // Erasing once per chunk instead of once per record moves the remaining bytes only one
        // time.
        pending_.erase(0, pos);
    }

    // Call this after the last chunk. Bytes still pending then belong to a record whose end never
    // came.
    void finish() const
    {
        if (!pending_.empty()) throw FormatError("the last record is truncated");
    }

  private:
    // False when the header is not complete yet.
    static bool read_header(std::string_view bytes, std::uint32_t& type, std::uint32_t& size, std::size_t& used)
    {
        std::size_t i = 0;
        // A type takes at most two bytes and a size at most four, seven bits each, lowest first.
        // The bytes 9C 01 give 0x1C + (1 << 7) = 156, a kSheetEntry.
        if (!varint(bytes, i, 2, type) || !varint(bytes, i, 4, size)) return false;
        // Checked before the data is awaited, otherwise a damaged size would make feed buffer up
        // to 256 MiB.
        if (size > kMaxRecordBytes) throw FormatError("a record is too large");
        used = i;
        return true;
    }
    static bool varint(std::string_view bytes, std::size_t& i, int max_bytes, std::uint32_t& value)
    {
        value = 0;
        for (int k = 0; k < max_bytes; ++k) {
            // Running out of bytes is not an error here: false travels up through read_header and
            // makes feed wait.
            if (i >= bytes.size()) return false;
            const auto byte = static_cast<unsigned char>(bytes[i++]);
            value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * k);
            if ((byte & 0x80) == 0) return true;
        }
        return true; // the last byte's high bit belongs to the value's range, as Excel reads it
    }

    const RecordFn& on_record_;
    std::string pending_;
};

void read_records(const ZipPackage& package, std::string_view part, const RecordFn& on_record)
{
    RecordStream stream(on_record);
    package.stream(part, [&](std::string_view chunk) { stream.feed(chunk); });
    stream.finish();
}

// Reads a 32-bit count of UTF-16 units, then two bytes for each, and leaves data just past the
// string so that the caller can read on.
std::string wide_string(ByteReader& data)
{
    const std::uint32_t count = data.u32();
    // Dividing what remains avoids overflow from doubling a huge count. With 5 bytes left, a count
    // of 3 is refused, because 5 / 2 is 2.
    if (count > data.remaining() / 2) throw FormatError("a string is longer than its record");
    std::string text;
    append_utf16le(text, data.take(static_cast<std::size_t>(count) * 2));
    return text;
}

struct ListedSheet {
    std::string name, relationship;
};

std::vector<ListedSheet> list_sheets(const ZipPackage& package, std::string_view workbook_part)
{
    std::vector<ListedSheet> sheets;
    bool first = true;
    read_records(package, workbook_part, [&](std::uint32_t type, ByteReader data) {
        // Only the very first record is tested, which rejects other content before anything is
        // collected from it.
        if (first && type != kBeginBook) throw FormatError("not an Excel binary workbook");
        first = false;
        if (type != kSheetEntry) return;
        data.skip(8); // visibility and tab id
        std::string relationship;
        // This string may be null, marked by a count of 0xFFFFFFFF with no characters after it.
        // wide_string would reject that count as too long, so the field is read by hand and stays
        // empty.
        if (const std::uint32_t count = data.u32(); count != 0xFFFFFFFFu) {
            if (count > data.remaining() / 2) throw FormatError("a string is longer than its record");
            append_utf16le(relationship, data.take(static_cast<std::size_t>(count) * 2));
        }
        // The name follows the relationship in the record, so it can only be read now.
        sheets.push_back({wide_string(data), std::move(relationship)});
    });
    // A part without a single record never reaches the test in the callback.
    if (first) throw FormatError("not an Excel binary workbook");
    return sheets;
}

// Each string as a text cell, so that the cells referring to it share its bytes.
std::vector<Cell> load_shared_strings(const ZipPackage& package, const std::string& part)
{
    std::vector<Cell> strings;
    // A workbook without this part gets an empty table, and a cell that still refers to a shared
    // string then fails the range check in read_worksheet.
    if (part.empty() || !package.has(part)) return strings;
    std::uint64_t bytes = 0;
    read_records(package, part, [&](std::uint32_t type, ByteReader data) {
        if (type != kSharedStringItem) return;
        data.skip(1); // rich-text and phonetic flags: the runs that follow them are not text
        strings.push_back(Cell::text(wide_string(data)));
        bytes += strings.back().as_text().size();
        if (bytes > kMaxStringBytes || strings.size() > kMaxCells)
            throw FormatError("the shared-string table is too large");
    });
    return strings;
}

DateStyles load_styles(const ZipPackage& package, const std::string& part)
{
    DateStyles styles;
    if (!part.empty() && package.has(part)) {
        // kCellStyle records count only between the begin and end markers. Cells refer to styles
        // by position, so adding one from elsewhere would shift all the later ones.
        bool in_cell_styles = false;
        read_records(package, part, [&](std::uint32_t type, ByteReader data) {
            if (type == kFormat) {
                const std::uint16_t id = data.u16();
                styles.add_format(id, wide_string(data));
            } else if (type == kBeginCellStyles) {
                in_cell_styles = true;
            } else if (type == kEndCellStyles) {
                in_cell_styles = false;
            } else if (type == kCellStyle && in_cell_styles) {
                data.skip(2); // parent style
                styles.add_style(data.u16());
            }
        });
    }
    styles.resolve();
    return styles;
}

void read_worksheet(const ZipPackage& package, const std::string& part, SheetBuilder& builder,
                    const std::vector<Cell>& strings, const DateStyles& styles)
{
    // Cell records carry a column but no row: they belong to the last row header read.
    std::uint32_t row = 0;
    read_records(package, part, [&](std::uint32_t type, ByteReader data) {
        if (type == kRowHeader) {
            row = data.u32();
            return;
        }
        if (!(type >= kCellBlank && type <= kFormulaError) && type != kCellRichString) return;
        const std::uint32_t column = data.u32();
        // The low 24 bits hold the style index, and the upper byte is masked off: 0x01000005 means
        // style 5.
        const std::uint32_t style = data.u32() & 0xFFFFFFu;
        const auto number = [&](double value) {
            builder.set(row, column, styles.is_date(style) ? date_serial_cell(value) : number_cell(value));
        };
        switch (type) {
        case kCellRk:
            number(decode_rk(data.u32()));
            break;
        case kCellReal:
        // A formula record starts with its stored result, laid out as in the plain cell, so both
        // share a case and the rest of the record is left unread.
        case kFormulaNumber:
            number(data.f64());
            break;
        case kCellError:
        case kFormulaError:
            builder.set(row, column, error_cell());
            break;
        case kCellBool:
        case kFormulaBool:
            builder.set(row, column, Cell::boolean(data.u8() != 0));
            break;
        case kCellString:
        case kFormulaString:
            builder.set(row, column, Cell::text(wide_string(data)));
            break;
        case kCellRichString:
            // One byte of flags comes before the text, as in a shared string item.
            data.skip(1);
            builder.set(row, column, Cell::text(wide_string(data)));
            break;
        case kCellSharedString: {
            const std::uint32_t index = data.u32();
            if (index >= strings.size()) throw FormatError("a shared string index is out of range");
            builder.set(row, column, strings[index]); // shares a long text
            break;
        }
        default:
            break; // blank
        }
    });
}

} // namespace

void read_xlsb(const std::filesystem::path& path, SheetCollector& sheets)
{
    const ZipPackage package(path, sheets.stop());
    const std::string workbook_part = main_document_part(package, "xl/workbook.bin");
    if (!package.has(workbook_part)) throw FormatError("not an Excel binary workbook (no workbook part)");
    std::vector<ListedSheet> listed = list_sheets(package, workbook_part);

    const WorkbookLinks links = workbook_links(package, workbook_part);
    // Strings and styles must be loaded before the first worksheet, whose cells refer to both by
    // index.
    const std::vector<Cell> strings = load_shared_strings(package, links.shared_strings);
    const DateStyles styles = load_styles(package, links.styles);

    for (ListedSheet& entry : listed) {
        SheetBuilder& builder = sheets.begin(std::move(entry.name), kOoxmlRows, kOoxmlColumns);
        const std::optional<std::string> part = links.worksheet(package, entry.relationship);
        // The sheet has already begun, so an entry without a worksheet part is still announced
        // under its name, only without cells.
        if (!part) continue;
        read_worksheet(package, *part, builder, strings, styles);
    }
    sheets.end();
}

} // namespace ruvo::sheets
