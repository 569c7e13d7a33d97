// The XLS record layer on hand-made record streams: strings that cross into
// CONTINUE records, the packed cell records, formula results, and the 8-bit
// texts of Excel 5.0/95 in their code page.

#include <gtest/gtest.h>

#include <cstring>

#include "sheet_helpers.h"
#include "sheets/workbook.h"

namespace ruvo
{
namespace
{

using testing::B;
using testing::E;
using testing::N;
using testing::T;

std::string u16(std::uint16_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string u32(std::uint32_t v)
{
    return u16(v & 0xFFFF) + u16(v >> 16);
}
std::string f64(double v)
{
    std::string out(8, '\0');
    std::memcpy(out.data(), &v, 8);
    return out;
}
std::string record(std::uint16_t type, const std::string& data)
{
    return u16(type) + u16(static_cast<std::uint16_t>(data.size())) + data;
}
std::string cell(std::uint16_t row, std::uint16_t column, std::uint16_t style = 0)
{
    return u16(row) + u16(column) + u16(style);
}

// A workbook with one sheet "Mixed"; the sheet's records come from the caller.
std::string workbook_stream(const std::string& sheet_records)
{
    std::string globals = record(0x0809, u16(0x0600) + u16(0x0005) + std::string(12, '\0'));
    globals += record(0x041E, u16(164) + u16(10) + '\0' + "yyyy-mm-dd");  // a date format
    globals += record(0x00E0, u16(0) + u16(0) + std::string(16, '\0'));   // style 0: general
    globals += record(0x00E0, u16(0) + u16(164) + std::string(16, '\0')); // style 1: the date
    // Shared strings: "plain", then "abcdef" split after "abc", its rest stored as UTF-16.
    const std::string first_part = u32(2) + u32(2) + u16(5) + '\0' + "plain" + u16(6) + '\0' + "abc";
    const std::string continued = std::string(1, '\x01') + u16('d') + u16('e') + u16('f');
    globals += record(0x00FC, first_part) + record(0x003C, continued);
    const std::string bound_sheet_prefix = u16(0x0085) + u16(4 + 2 + 2 + 5);
    const std::size_t sheet_offset = globals.size() + bound_sheet_prefix.size() + 4 + 2 + 2 + 5 + 4; // after EOF
    globals += record(0x0085, u32(static_cast<std::uint32_t>(sheet_offset)) + '\0' + '\0' + '\x05' + '\0' + "Mixed");
    globals += record(0x000A, "");
    std::string sheet = record(0x0809, u16(0x0600) + u16(0x0010) + std::string(12, '\0'));
    return globals + sheet + sheet_records + record(0x000A, "");
}

std::vector<Sheet> read(const std::string& stream)
{
    sheets::SheetCollector collector;
    sheets::read_biff(stream, collector);
    return collector.take();
}

TEST(Biff8, ReadsTheCellRecordsAndStringsAcrossContinueRecords)
{
    const std::string records =
        record(0x00FD, cell(0, 0) + u32(0)) + // LABELSST "plain"
        record(0x00FD, cell(0, 1) + u32(1)) + // LABELSST "abcdef"
        record(0x00BD,
               u16(1) + u16(0) + u16(0) + u32((5 << 2) | 2) + u16(1) + u32((45292 << 2) | 2) + u16(1)) + // MULRK
        record(0x0203, cell(1, 2) + f64(2.5)) +                                                          // NUMBER
        record(0x0205, cell(2, 0) + '\x01' + '\0') +                                                     // BOOLERR true
        record(0x0205, cell(2, 1) + '\x07' + '\x01') +                                               // BOOLERR #DIV/0!
        record(0x0006, cell(3, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) + // string result
        record(0x0207, u16(2) + '\0' + "ok") +                                                       // ... its text
        record(0x027E, cell(3, 1) + u32((12345 << 2) | 3));                                          // RK 123.45
    const std::vector<Sheet> sheets = read(workbook_stream(records));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Mixed");
    const std::vector<Row> rows = {
        {T("plain"), T("abcdef"), E()},
        {N(5), T("45292"), N(2.5)},
        {B(true), T("#ERROR"), E()},
        {T("ok"), N(123.45), E()},
    };
    EXPECT_EQ(sheets[0].rows, rows);
}

TEST(Biff8, RefusesDamagedStreams)
{
    const auto refusal = [](const std::string& stream) {
        sheets::SheetCollector collector;
        try {
            sheets::read_biff(stream, collector);
        } catch (const sheets::FormatError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    const std::string ok = workbook_stream("");
    EXPECT_EQ(refusal(ok.substr(0, ok.size() - 4)), "the sheet ends without an EOF record");
    EXPECT_EQ(refusal(ok.substr(0, 10)), "a record runs past the end of the workbook");
    EXPECT_EQ(refusal(record(0x0809, u16(0x0400) + u16(0x0005))), "workbooks older than Excel 5.0 are not supported");
    EXPECT_EQ(refusal(record(0x0409, u16(0x0000) + u16(0x0010)) + record(0x000A, "")),
              "workbooks older than Excel 5.0 are not supported");
    EXPECT_EQ(refusal(workbook_stream(record(0x00FD, cell(0, 0) + u32(9)))), "a shared string index is out of range");
    EXPECT_EQ(refusal(workbook_stream(record(0x0203, cell(0, 300) + f64(1)))), "a cell lies outside the sheet's grid");
    std::string encrypted = record(0x0809, u16(0x0600) + u16(0x0005)) + record(0x002F, std::string(6, '\0'));
    EXPECT_EQ(refusal(encrypted), "this workbook is password-protected");
}

// An Excel 95 workbook in code page 1251 with one sheet; its CODEPAGE record
// comes last among the globals, which must not matter.
std::string biff5_stream(const std::string& sheet_records, std::uint16_t code_page = 1251)
{
    std::string globals = record(0x0809, u16(0x0500) + u16(0x0005) + std::string(4, '\0'));
    globals += record(0x041E, u16(164) + '\x0A' + "yyyy-mm-dd"); // a date format, 8-bit length
    globals += record(0x00E0, u16(0) + u16(0) + std::string(12, '\0'));
    globals += record(0x00E0, u16(0) + u16(164) + std::string(12, '\0'));
    const std::string name = "\xCB\xE8\xF1\xF2"; // "Лист"
    const std::size_t bound_sheet = 4 + 4 + 2 + 1 + name.size();
    const std::size_t code_page_record = 4 + 2, eof = 4;
    globals += record(0x0085, u32(static_cast<std::uint32_t>(globals.size() + bound_sheet + code_page_record + eof)) +
                                  '\0' + '\0' + static_cast<char>(name.size()) + name);
    globals += record(0x0042, u16(code_page));
    globals += record(0x000A, "");
    const std::string sheet = record(0x0809, u16(0x0500) + u16(0x0010) + std::string(4, '\0'));
    return globals + sheet + sheet_records + record(0x000A, "");
}

TEST(Biff5, ReadsTextsInTheWorkbooksCodePage)
{
    const std::string hello = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет"
    const std::string records =
        record(0x0204, cell(0, 0) + u16(6) + hello) +                                  // LABEL
        record(0x00D6, cell(0, 1) + u16(3) + "\xB8\xE6!" + '\x01' + u16(0) + u16(0)) + // RSTRING "ёж!" and its run
        record(0x0203, cell(1, 0) + f64(-1.5)) +                                       // NUMBER
        record(0x027E, cell(1, 1, 1) + u32((45292 << 2) | 2)) +                        // RK, date-styled
        record(0x0006, cell(2, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) + // string result
        record(0x0207, u16(2) + "\xA8\xE6") +        // ... its text, "Ёж"
        record(0x0205, cell(2, 1) + '\x01' + '\0') + // BOOLERR true
        record(0x0204, cell(3, 0) + u16(3) +
                           "a\x98"
                           "b"); // 0x98 is no character of 1251
    const std::vector<Sheet> sheets = read(biff5_stream(records));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Лист");
    const std::vector<Row> rows = {
        {T("Привет"), T("ёж!")},
        {N(-1.5), T("45292")},
        {T("Ёж"), B(true)},
        {T("a\uFFFDb"), E()},
    };
    EXPECT_EQ(sheets[0].rows, rows);

    // Without a CODEPAGE record, and with one no system knows, the texts are Excel's default, 1252.
    std::string unknown = biff5_stream(record(0x0204, cell(0, 0) + u16(2) + "\xD6\x80"), 9999);
    EXPECT_EQ(read(unknown)[0].rows, std::vector<Row>{{T("Ö€")}});
    EXPECT_EQ(read(unknown)[0].name, "Ëèñò");
}

} // namespace
} // namespace ruvo
