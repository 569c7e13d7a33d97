// XLS: Excel 97-2003 (BIFF8) records in the "Workbook" stream of an OLE2
// compound file, or Excel 5.0/95 (BIFF5 and BIFF7, which differ in nothing read
// here) records in its "Book" stream. libgsf opens the compound file; the records
// are read here. BIFF5 differs from BIFF8 only in its texts: 8-bit in the
// workbook's code page, with no shared-string table.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "sheets/byte_reader.h"
#include "sheets/code_page.h"
#include "sheets/date_formats.h"
#include "sheets/workbook.h"
#include "text/utf8.h"

namespace ruvo::sheets
{
namespace
{

// Reads the cells of an Excel 5.0-2003 workbook from its record stream. read_xls loads the whole
// stream into memory and read_biff walks it: read_globals first gathers sheet offsets, shared
// strings and styles up to the globals' EOF, then a SheetReader jumps to each sheet's offset and
// hands its values to the sheet's builder. Both walk through record_at, and a ContinuedReader
// joins records whose content runs on into CONTINUE records. Records are views into the stream, so
// its bytes must outlive all of these readers.
enum : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

constexpr std::uint16_t kBiff5 = 0x0500, kBiff8 = 0x0600;
// The BOF records of BIFF2, 3 and 4, whose workbooks are plain record files.
constexpr std::uint16_t kOldBofs[] = {0x0009, 0x0209, 0x0409};
constexpr const char* kTooOld = "workbooks older than Excel 5.0 are not supported";
constexpr std::uint16_t kGlobalsSubstream = 0x0005, kWorksheetSubstream = 0x0010;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over the error and frees it, so the message is copied first and the caller must not use
// the pointer again. The fallback serves when no error or no message was set.
std::string gerror_text(GError* error, const char* fallback)
{
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    if (error != nullptr) g_error_free(error);
    return text;
}

// The length is checked along with the type because two bytes alone match too easily by chance.
// The bytes 09 00 04 00 give type 0x0009 and length 4 and are accepted; the same type with length
// 300 is not.
bool is_old_bof(std::string_view header)
{
    if (header.size() < 4) return false;
    ByteReader reader(header);
    const std::uint16_t type = reader.u16(), length = reader.u16();
    return std::find(std::begin(kOldBofs), std::end(kOldBofs), type) != std::end(kOldBofs) && length >= 4 &&
           length <= 20;
}

// An Excel 2.x-4.0 file: no compound document, one BOF record of its version first.
bool starts_with_old_bof(GsfInput* file)
{
    guint8 header[4];
    // gsf_input_seek returns true on failure, hence the negation. The seek is needed because the
    // attempt to open a compound document may have moved the read position.
    return !gsf_input_seek(file, 0, G_SEEK_SET) && gsf_input_read(file, sizeof header, header) != nullptr &&
           is_old_bof(std::string_view(reinterpret_cast<const char*>(header), sizeof header));
}

std::string read_workbook_stream(const std::filesystem::path& path)
{
    // The library's set-up must run once per process, even when several threads read their first
    // workbook together.
    static std::once_flag initialised;
    std::call_once(initialised, gsf_init);

    GError* error = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &error));
    if (!file) throw FormatError(gerror_text(error, "cannot open the file"));
    GPtr<GsfInfile> ole(gsf_infile_msole_new(file.get(), &error));
    if (!ole) {
        // The library's message is dropped in favour of the texts below; clearing frees it, since
        // both ways on from here throw.
        g_clear_error(&error);
        if (starts_with_old_bof(file.get())) throw FormatError(kTooOld);
        throw FormatError("not an Excel 5.0-2003 workbook (no compound document)");
    }
    // Excel 97 and later name the stream Workbook, Excel 5.0 and 95 Book; the BOF record tells the version.
    GPtr<GsfInput> stream;
    for (const char* name : {"Workbook", "WORKBOOK", "Book", "BOOK"}) {
        // The first name found wins, so a file that carries both a Workbook and a Book stream is
        // read through the newer one.
        if (!stream) stream.reset(gsf_infile_child_by_name(ole.get(), name));
    }
    if (!stream) throw FormatError("not an Excel 5.0-2003 workbook (no Workbook stream)");
    const gsf_off_t size = gsf_input_size(stream.get());
    // Checked before the buffer is allocated, because the size comes from the file. A negative
    // size has to be ruled out first, as the cast would turn it into a huge number.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxPartBytes)
        throw FormatError("the Workbook stream is too large");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reads at most 1 MiB at a time: a stream of 2.5 MiB takes three reads, the last of half a
        // MiB. A null result means that the piece could not be read in full.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (gsf_input_read(stream.get(), piece, reinterpret_cast<guint8*>(bytes.data() + done)) == nullptr) {
            throw FormatError("the Workbook stream is damaged");
        }
        done += piece;
    }
    return bytes;
}

// The data is a view into the stream, without the four header bytes, and is valid only as long as
// the stream's bytes are.
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t next = 0; // offset of the following record
};

std::optional<Record> record_at(std::string_view stream, std::size_t offset)
{
    // Offsets can come straight from the file, so the first test must precede the subtraction,
    // which would wrap for an offset past the end. Fewer than four bytes left count as the end of
    // the records; a header whose data is cut off is damage and throws below.
    if (offset > stream.size() || stream.size() - offset < 4) return std::nullopt;
    ByteReader header(stream.substr(offset, 4));
    Record record;
    record.type = header.u16();
    const std::uint16_t length = header.u16();
    if (stream.size() - offset - 4 < length) throw FormatError("a record runs past the end of the workbook");
    record.data = stream.substr(offset + 4, length);
    // The length leaves out the header: a record at offset 100 with length 8 has its data at 104
    // to 111, and the next one starts at 112.
    record.next = offset + 4 + length;
    return record;
}

// A record with the CONTINUE records that follow it, read as one. Strings that
// cross into a CONTINUE record restart there with a fresh encoding flag byte.
class ContinuedReader
{
  public:
    // Collects views up to the first record of another type. The first record is always present,
    // even if empty, so there is a current segment from the start. The caller's own walk meets the
    // same CONTINUE records again and passes over them.
    ContinuedReader(std::string_view stream, const Record& first) : segments_{first.data}
    {
        std::size_t next = first.next;
        while (const auto record = record_at(stream, next)) {
            if (record->type != kContinue) break;
            segments_.push_back(record->data);
            next = record->next;
        }
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take_bytes(1)[0]); }
    // Raw bytes, which run on into the next CONTINUE record without a marker.
    std::string bytes(std::size_t count)
    {
        std::string out;
        // Loops because a piece may end with its segment. An empty CONTINUE record gives a piece
        // of zero bytes, and the next round moves past it.
        while (count > 0) {
            settle();
            const std::size_t piece = std::min(count, here().size());
            out.append(here().substr(0, piece));
            pos_ += piece;
            count -= piece;
        }
        return out;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    void skip(std::uint64_t count)
    {
        while (count > 0) {
            settle();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, here().size()));
            pos_ += piece;
            count -= piece;
        }
    }
    // Steps over used-up and empty segments, so it changes the position. Once it has returned true
    // no segment is current, and nothing more may be read.
    bool at_end()
    {
        while (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
            ++segment_;
            pos_ = 0;
        }
        return segment_ >= segments_.size();
    }

    // An XLUnicodeString-style body: `count` characters, one or two bytes each.
    std::string characters(std::size_t count, bool two_bytes)
    {
        std::string text;
        while (count > 0) {
            // Also holds when the segment ended right after the string's header. As an example, of
            // 10 one-byte characters 4 fit here; the next segment starts with flag 1, so the other
            // 6 are read from 12 bytes after that flag.
            if (pos_ == current().size()) {
                next_segment();
                two_bytes = (u8() & 0x01) != 0; // each continuation says its own width
            }
            const std::size_t width = two_bytes ? 2 : 1;
            // Rounds down to whole characters. With 5 bytes left and two-byte characters, 2 are
            // taken, then the single byte left over gives 0 and the string is refused.
            const std::size_t fit = std::min(count, (current().size() - pos_) / width);
            if (fit == 0) throw FormatError("a string is split inside a character");
            const std::string_view raw = current().substr(pos_, fit * width);
            if (two_bytes) {
                append_utf16le(text, raw);
            } else {
                append_latin1(text, raw);
            }
            pos_ += fit * width;
            count -= fit;
        }
        return text;
    }

    // XLUnicodeString / XLUnicodeRichExtendedString: length, flags, optional
    // run and phonetic sizes, the characters, then the runs and phonetic data.
    std::string unicode_string(bool sixteen_bit_length = true)
    {
        const std::size_t count = sixteen_bit_length ? u16() : u8();
        const std::uint8_t flags = u8();
        const std::uint16_t runs = (flags & 0x08) ? u16() : 0;
        const std::uint32_t phonetic = (flags & 0x04) ? u32() : 0;
        std::string text = characters(count, (flags & 0x01) != 0);
        // The sizes stand before the characters but their data after them, so it must be skipped
        // for the next string to start at the right byte. Three runs and 10 phonetic bytes make
        // 22. The sum is 64-bit because the phonetic size alone can fill 32 bits.
        skip(static_cast<std::uint64_t>(runs) * 4 + phonetic);
        return text;
    }

  private:
    std::string_view current() const { return segments_.at(segment_); }
    std::string_view here() const { return current().substr(pos_); }
    void next_segment()
    {
        if (segment_ + 1 >= segments_.size()) throw FormatError("a record is truncated");
        ++segment_;
        pos_ = 0;
    }
    // Moves on only when more bytes are wanted, so ending exactly at the end of the last segment
    // is no error in itself.
    void settle()
    {
        if (pos_ == current().size()) next_segment();
    }
    // Fixed-size values must lie within one segment. Unlike bytes(), this does not join pieces: a
    // number split between two records is reported as truncated.
    std::string_view take_bytes(std::size_t count)
    {
        settle();
        if (current().size() - pos_ < count) throw FormatError("a record is truncated");
        const std::string_view out = current().substr(pos_, count);
        pos_ += count;
        return out;
    }
    std::uint64_t little(std::size_t count) { return little_endian(take_bytes(count)); }

    std::vector<std::string_view> segments_;
    std::size_t segment_ = 0, pos_ = 0;
};

struct BoundSheet {
    std::string name;
    // Counted from the start of the whole stream, not from the end of the globals.
    std::uint32_t offset = 0;
    bool has_cells = true; // false for Visual Basic modules, which have no substream of records
};

// Filled once by read_globals and only read afterwards. The code page is null for BIFF8, so code
// that uses it has to test biff8 first, as the two text helpers do.
struct Globals {
    bool biff8 = true;
    std::unique_ptr<CodePage> code_page; // BIFF5's texts only
    std::vector<BoundSheet> sheets;
    std::vector<Cell> strings; // text cells, shared by the cells that refer to them
    DateStyles styles;

    // A text whose length came before it: BIFF8 then gives the characters' width
    // in a flag byte, BIFF5 stores bytes in the code page.
    std::string text(ContinuedReader& reader, std::size_t count) const
    {
        if (!biff8) return code_page->decode(reader.bytes(count));
        const std::uint8_t flags = reader.u8();
        return reader.characters(count, (flags & 0x01) != 0);
    }
    // A sheet name or number format: its length (BIFF8: one or two bytes, then the
    // flag byte; BIFF5: always one byte), then the text.
    std::string short_text(ContinuedReader& reader, bool sixteen_bit_length) const
    {
        if (biff8) return reader.unicode_string(sixteen_bit_length);
        return code_page->decode(reader.bytes(reader.u8()));
    }
};

std::vector<Cell> read_shared_strings(std::string_view stream, const Record& record)
{
    ContinuedReader reader(stream, record);
    reader.u32(); // total references
    const std::uint32_t unique = reader.u32();
    std::vector<Cell> strings;
    std::uint64_t bytes = 0;
    // The announced count is only an upper bound and reserves no memory: if it says 1,000 but the
    // data ends after 3 strings, the table has 3. Cells that refer further are caught when their
    // index is checked.
    for (std::uint32_t i = 0; i < unique && !reader.at_end(); ++i) {
        strings.push_back(Cell::text(reader.unicode_string()));
        bytes += strings.back().as_text().size();
        // Tested after each string, so the table can pass a cap by one string at most before the
        // read stops.
        if (bytes > kMaxStringBytes || strings.size() > kMaxCells)
            throw FormatError("the shared-string table is too large");
    }
    return strings;
}

// The code page the workbook's texts are in: its CODEPAGE record, wherever it
// lies among the globals, else Excel's default.
std::uint16_t find_code_page(std::string_view stream, std::size_t offset)
{
    // A pass of its own, because sheet names and formats are decoded as the main pass meets them
    // and the code page must be known by then. The first usable record wins; one too short to hold
    // a number is passed over.
    while (const auto record = record_at(stream, offset)) {
        if (record->type == kEof) break;
        if (record->type == kCodePage && record->data.size() >= 2) return ByteReader(record->data).u16();
        offset = record->next;
    }
    return 1252;
}

Globals read_globals(std::string_view stream)
{
    // Comes before record_at so that an old workbook gets its own message instead of one about a
    // missing or cut-off BOF record.
    if (is_old_bof(stream.substr(0, 4))) throw FormatError(kTooOld);
    const auto bof = record_at(stream, 0);
    if (!bof || bof->type != kBof) throw FormatError("not an Excel 5.0-2003 workbook (no BOF record)");
    ByteReader head(bof->data);
    const std::uint16_t version = head.u16();
    if (version < kBiff5) throw FormatError(kTooOld);
    if (head.u16() != kGlobalsSubstream) throw FormatError("the workbook globals are missing");

    Globals globals;
    // Versions below 0x0500 have been refused above; 0x0500 itself is read with code page texts
    // and anything higher as BIFF8.
    globals.biff8 = version != kBiff5;
    if (!globals.biff8) globals.code_page = std::make_unique<CodePage>(find_code_page(stream, bof->next));
    std::size_t offset = bof->next;
    while (const auto record = record_at(stream, offset)) {
        offset = record->next;
        ByteReader data(record->data);
        switch (record->type) {
        case kEof:
            // Runs once all formats and styles have been added; the sheets, which ask whether a
            // style is a date, are read only after this returns.
            globals.styles.resolve();
            return globals;
        case kFilePass:
            // The contents of later records are encrypted, so reading on would only yield garbage.
            throw FormatError("this workbook is password-protected");
        case kBoundSheet: {
            ContinuedReader reader(stream, *record);
            BoundSheet sheet;
            sheet.offset = reader.u32();
            reader.u8();                           // visibility
            sheet.has_cells = reader.u8() != 0x06; // other types are checked at the sheet's BOF
            sheet.name = globals.short_text(reader, false);
            globals.sheets.push_back(std::move(sheet));
            break;
        }
        case kFormat: {
            ContinuedReader reader(stream, *record);
            const std::uint16_t id = reader.u16();
            globals.styles.add_format(id, globals.short_text(reader, true));
            break;
        }
        case kXf:
            data.skip(2); // font
            // Cells name their style by its position among the XF records, so each of them must be
            // added, in file order.
            globals.styles.add_style(data.u16());
            break;
        case kSst:
            globals.strings = read_shared_strings(stream, *record);
            break;
        default:
            break; // dates are kept as stored serials, so DATEMODE needs no handling
        }
    }
    throw FormatError("the workbook globals end without an EOF record");
}

// Made anew for each sheet, so a formula still waiting for its text cannot carry over into the
// next sheet.
class SheetReader
{
  public:
    SheetReader(std::string_view stream, const Globals& globals, SheetBuilder& builder)
        : stream_(stream), globals_(globals), builder_(builder)
    {
    }

    void read(std::uint32_t offset)
    {
        const auto bof = record_at(stream_, offset);
        if (!bof || bof->type != kBof) throw FormatError("the sheet does not start with a BOF record");
        ByteReader head(bof->data);
        head.u16();
        // The sheet has already been begun in the collector, so it stays in the list without rows.
        if (head.u16() != kWorksheetSubstream) return; // chart and macro sheets hold no cells
        int depth = 1;                                 // embedded charts bring their own BOF and EOF
        std::size_t next = bof->next;
        while (const auto record = record_at(stream_, next)) {
            next = record->next;
            if (record->type == kBof) {
                ++depth;
            } else if (record->type == kEof) {
                if (--depth == 0) return;
            } else if (depth == 1) {
                // Only records at depth 1 belong to the sheet. With an embedded chart the depth
                // runs 1, 2, 1, 0, and the cell records that a chart may hold of its own are
                // passed over; otherwise they would overwrite cells of the sheet.
                cell_record(*record);
            }
        }
        throw FormatError("the sheet ends without an EOF record");
    }

  private:
    // The style alone decides between a date serial, kept as text, and a number, so every numeric
    // record, formulas with a numeric result included, has to come through here.
    void number(std::uint16_t row, std::uint16_t column, std::uint16_t style, double value)
    {
        builder_.set(row, column, globals_.styles.is_date(style) ? date_serial_cell(value) : number_cell(value));
    }

    void cell_record(const Record& record)
    {
        ByteReader data(record.data);
        switch (record.type) {
        case kNumber: {
            const std::uint16_t row = data.u16(), column = data.u16(), style = data.u16();
            number(row, column, style, data.f64());
            break;
        }
        case kRk: {
            const std::uint16_t row = data.u16(), column = data.u16(), style = data.u16();
            number(row, column, style, decode_rk(data.u32()));
            break;
        }
        case kMulRk: {
            const std::uint16_t row = data.u16(), first = data.u16();
            // Each entry has a 2-byte style and a 4-byte number; the last 2 bytes repeat the last
            // column and stay unread. With 20 bytes remaining, (20 - 2) / 6 gives 3 cells. Fewer
            // than 2 bytes give none instead of wrapping below zero.
            const std::size_t count = (data.remaining() >= 2 ? data.remaining() - 2 : 0) / 6;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint16_t style = data.u16();
                // The sum cannot wrap round to a low column: the builder throws at the first
                // column past the grid's 256, long before 65,536.
                number(row, static_cast<std::uint16_t>(first + i), style, decode_rk(data.u32()));
            }
            break;
        }
        case kLabelSst: {
            const std::uint16_t row = data.u16(), column = data.u16();
            data.skip(2);
            const std::uint32_t index = data.u32();
            if (index >= globals_.strings.size()) throw FormatError("a shared string index is out of range");
            builder_.set(row, column, globals_.strings[index]);
            break;
        }
        case kLabel:
        case kRString: {
            // Reads through the continued reader because the text may run on into CONTINUE
            // records. The formatting runs that follow the text in an RSTRING record are left
            // unread.
            ContinuedReader reader(stream_, record);
            const std::uint16_t row = reader.u16(), column = reader.u16();
            reader.u16();
            const std::size_t count = reader.u16();
            builder_.set(row, column, Cell::text(globals_.text(reader, count)));
            break;
        }
        case kBoolErr: {
            const std::uint16_t row = data.u16(), column = data.u16();
            data.skip(2);
            // The value byte comes before the byte that tells whether it is an error code, so it
            // has to be taken first. The code itself is not kept: all errors read as the same
            // cell.
            const std::uint8_t value = data.u8();
            builder_.set(row, column, data.u8() != 0 ? error_cell() : Cell::boolean(value != 0));
            break;
        }
        case kFormula:
            formula(data);
            break;
        case kString:
            // A STRING record carries no position, so it counts only while a formula waits for it.
            // The position is cleared after use, so a second STRING record cannot replace the
            // text.
            if (pending_string_) {
                ContinuedReader reader(stream_, record);
                const std::size_t count = reader.u16();
                builder_.set(pending_string_->first, pending_string_->second, Cell::text(globals_.text(reader, count)));
                pending_string_.reset();
            }
            break;
        default:
            break;
        }
    }

    // A formula's cached result: a number, or a tagged boolean, error or string.
    void formula(ByteReader& data)
    {
        const std::uint16_t row = data.u16(), column = data.u16(), style = data.u16();
        const std::string_view result = data.take(8);
        // Drops a formula whose text never came, so that a later STRING record cannot land in the
        // wrong cell.
        pending_string_.reset();
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(result[i]); };
        // Bytes 6 and 7 are the top of a little-endian double. Both at 0xFF would make it a NaN,
        // so no ordinary numeric result can be mistaken for a tagged one.
        if (byte(6) != 0xFF || byte(7) != 0xFF) {
            number(row, column, style, ByteReader(result).f64());
            return;
        }
        switch (byte(0)) {
        case 0:
            pending_string_.emplace(row, column);
            break; // the text follows in a STRING record
        case 1:
            // Byte 2 holds the value: 01 00 01 00 00 00 FF FF is a cached true.
            builder_.set(row, column, Cell::boolean(byte(2) != 0));
            break;
        case 2:
            builder_.set(row, column, error_cell());
            break;
        case 3:
            // An empty text is complete in itself, so it is placed at once and nothing is left
            // pending.
            builder_.set(row, column, Cell::text(""));
            break;
        // An unknown tag places no value, and the rest of the sheet is still read.
        default:
            break;
        }
    }

    std::string_view stream_;
    const Globals& globals_;
    SheetBuilder& builder_;
    // Row and column of the formula whose text is still to come; empty when none is waiting.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string_;
};

} // namespace

void read_xls(const std::filesystem::path& path, SheetCollector& sheets)
{
    // The temporary string lives until read_biff returns, which keeps every view into it valid
    // during the read.
    read_biff(read_workbook_stream(path), sheets);
}

void read_biff(std::string_view stream, SheetCollector& sheets)
{
    // Finished before the first sheet is begun, so an error in the globals counts as a file that
    // could not be opened, not as a damaged sheet.
    const Globals globals = read_globals(stream);
    for (const BoundSheet& sheet : globals.sheets) {
        // Beginning a sheet also finishes the one before it, so the builder reference is good for
        // this round only.
        SheetBuilder& builder = sheets.begin(sheet.name, kBiff8Rows, kBiff8Columns);
        if (sheet.has_cells) SheetReader(stream, globals, builder).read(sheet.offset);
    }
    // The last sheet has no successor to finish it; without this call it would be missing from the
    // result.
    sheets.end();
}

} // namespace ruvo::sheets
