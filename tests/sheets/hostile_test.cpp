// Damaged and hostile workbooks: each gives a clear error (or a cheap read)
// instead of exhausting memory or reading past its data.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::ScratchDir;
using testing::T;
using testing::write_minimal_xlsx;
using testing::write_ods_content;
using testing::write_zip;

// The peak resident size of the whole process, which Linux reports in KiB. It never falls, so a
// difference between two calls shows growth beyond the earlier peak, not the memory in use at that
// moment.
long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HostileWorkbooks, OdsRepeatedEmptyRowsAndCellsCostNothing)
{
    ScratchDir dir;
    const std::string value = R"(<table:table-cell office:value-type="string"><text:p>v</text:p></table:table-cell>)";
    // Rows in order: one value followed by 16383 empty cells, a million empty rows, three value
    // rows, then ten million empty rows. The trailing empties lie outside the used area and are
    // dropped, which leaves 1 + 1,000,000 + 3 = 1,000,004 rows, one column wide.
    const std::string tables =
        R"(<table:table table:name="S"><table:table-row>)" + value +
        R"(<table:table-cell table:number-columns-repeated="16383"/></table:table-row>)" +
        R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)" +
        R"(<table:table-row table:number-rows-repeated="3">)" + value + R"(</table:table-row>)" +
        R"(<table:table-row table:number-rows-repeated="10000000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)" +
        "</table:table>";
    write_ods_content(dir / "repeated.ods", tables);
    // Taken after the file is written, so that building the archive does not count towards the
    // reader's growth.
    const long before = peak_rss_kib();
    const auto sheets = read_sheets(dir / "repeated.ods");
    ASSERT_EQ(sheets.size(), 1u);
    // The value rows are expanded; the million empty rows between them stay rows without cells.
    ASSERT_EQ(sheets[0].rows.size(), 1'000'004u);
    EXPECT_EQ(sheets[0].rows[0], Row{T("v")});
    EXPECT_EQ(sheets[0].rows[1'000'003], Row{T("v")});
    EXPECT_EQ(sheets[0].rows[500'000], Row{testing::E()}) << "rows inside the used area are padded to its width";
    // Both sides are in KiB, so the bound is 200 MiB of growth.
    EXPECT_LT(peak_rss_kib() - before, 200 * 1024);
}

TEST(HostileWorkbooks, RefusalsNameTheSheetOrTheFile)
{
    ScratchDir dir;
    struct Case {
        std::string name;
        // Writes the damaged file at the path it is given, so a case can be a ZIP package or a few
        // raw bytes.
        std::function<void(const std::filesystem::path&)> make;
        std::string error;
    };
    // Shared by the cases whose used area is too large; the sheet is called Data because
    // write_minimal_xlsx names it so.
    const std::string too_many = "could not read sheet \"Data\": the spreadsheet has more than 10000000 cells";
    // The expected texts leave out the common prefix, which the loop adds. A failure inside one
    // sheet names that sheet, while a failure of the package or its shared parts says that the
    // spreadsheet could not be opened. In "outside.xlsx", XFE is column 16385, one past the last
    // column XFD.
    const std::vector<Case> cases = {
        {"corners.xlsx",
         [](auto& p) {
             // Just two cells are stored, but they span the full grid: 1,048,576 rows times 16,384
             // columns is about 17 billion cells, far over the limit of 10 million. The limit
             // therefore has to count the area and not the stored cells.
             write_minimal_xlsx(
                 p, R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row>)");
         },
         too_many},
        {"outside.xlsx", [](auto& p) { write_minimal_xlsx(p, R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"); },
         "could not read sheet \"Data\": a cell reference is not valid"},
        {"laughs.xlsx",
         [](auto& p) {
             // The entity b stands for five times a, 50 characters in total. The expected error is
             // about the declaration itself, so the size of the expansion plays no part.
             write_minimal_xlsx(
                 p, R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
                 R"(<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;">]><sst><si><t>&b;</t></si></sst>)");
         },
         "could not open the spreadsheet: the XML holds a document type declaration"},
        {"strings.xlsx",
         [](auto& p) {
             // The table holds one string, so 0 is the sole valid index and 7 must be refused
             // before it is used for a lookup.
             write_minimal_xlsx(p, R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)", "<sst><si><t>x</t></si></sst>");
         },
         "could not read sheet \"Data\": a shared string index is out of range"},
        {"broken.xlsx", [](auto& p) { write_minimal_xlsx(p, R"(<row r="1"><c r="A1"><v>1</v></row>)"); },
         "could not read sheet \"Data\": the XML is damaged: mismatched tag"},
        {"wide.ods",
         [](auto& p) {
             // One element stands for about 17 billion cells. They hold a value, so they cannot be
             // skipped like the repeated empty cells in the test above, and the limit has to stop
             // them.
             write_ods_content(
                 p,
                 R"(<table:table table:name="W"><table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384" office:value-type="float" office:value="1"/></table:table-row></table:table>)");
         },
         "could not read sheet \"W\": the spreadsheet has more than 10000000 cells"},
        {"nosheets.ods", [](auto& p) { write_ods_content(p, ""); }, "this spreadsheet has no sheets"},
        {"text.ods",
         [](auto& p) {
             // The package is a sound ZIP, but its mimetype entry names a text document, so it is
             // refused as a spreadsheet.
             write_zip(p, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}});
         },
         "could not open the spreadsheet: not an OpenDocument spreadsheet"},
        {"truncated.xls", [](auto& p) { std::ofstream(p) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"; },
         "could not open the spreadsheet: not an Excel 5.0-2003 workbook (no compound document)"},
        {"excel4.xls", [](auto& p) { std::ofstream(p) << std::string("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10); },
         "could not open the spreadsheet: workbooks older than Excel 5.0 are not supported"},
    };
    for (const Case& c : cases) {
        c.make(dir / c.name);
        EXPECT_EQ(error_text([&] { read_sheets(dir / c.name); }), "Unsupported or damaged file: " + c.error) << c.name;
    }
}

TEST(XlsxReading, ChartSheetsReadEmptyAndAMissingSheetPartIsNamed)
{
    ScratchDir dir;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Rewrites links.xlsx with the same parts except for the second sheet's relationship, whose
    // type and target vary. The sheet list refers to s1 and s2, and the relationships part turns
    // these ids into part names.
    const auto workbook = [&](const std::string& second_type, const std::string& second_target) {
        write_zip(
            dir / "links.xlsx",
            {{"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                                 "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
             {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel +
                                     "\"><sheets><sheet name=\"Data\" r:id=\"s1\"/><sheet name=\"Chart\" "
                                     "r:id=\"s2\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
                  "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"s2\" Type=\"" + rel + "/" +
                  second_type + "\" Target=\"" + second_target + "\"/></Relationships>"},
             {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"},
             {"xl/chartsheets/sheet1.xml", "<chartsheet/>"}});
    };
    // The relationship type marks the second sheet as a chart. It stays in the result as a sheet
    // without rows, so the sheets keep their number and order.
    workbook("chartsheet", "chartsheets/sheet1.xml");
    const auto sheets = read_sheets(dir / "links.xlsx");
    ASSERT_EQ(sheets.size(), 2u);
    // Neither the row nor the cell in sheet1.xml carries a reference, so both take the first
    // position.
    EXPECT_EQ(sheets[0].rows, std::vector<Row>{{testing::N(1)}});
    EXPECT_EQ(sheets[1].name, "Chart");
    EXPECT_TRUE(sheets[1].rows.empty());

    // The archive has no sheet2.xml, so the link leads nowhere. The error names the sheet as the
    // user sees it, not the part.
    workbook("worksheet", "worksheets/sheet2.xml");
    EXPECT_EQ(error_text([&] { read_sheets(dir / "links.xlsx"); }),
              "Unsupported or damaged file: could not read sheet \"Chart\": the sheet's part is missing");
}

TEST(XlsxReading, TheAnnouncedAreaIsOnlyAHint)
{
    // Whatever <dimension> claims (the whole grid, too little, nonsense), the cells decide.
    ScratchDir dir;
    // The cells B2 and A5 make a used area of five rows and two columns, which the claims in the
    // loop overstate, understate or garble.
    const std::string cells = R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="5"><c r="A5"><v>2</v></c></row>)";
    using testing::E;
    using testing::N;
    // Row 1 comes before the first value and has no cells, while rows 3 and 4 lie between values
    // and are padded to the width of two.
    const std::vector<Row> rows = {{}, {E(), N(1)}, {E(), E()}, {E(), E()}, {N(2), E()}};
    for (const std::string_view area : {"A1:XFD1048576", "A1", "B2:B3", "nonsense", "A1:A0"}) {
        write_minimal_xlsx(dir / "area.xlsx", cells, "", "<dimension ref=\"" + std::string(area) + "\"/>");
        const auto sheets = read_sheets(dir / "area.xlsx");
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].rows, rows) << area;
    }
}

TEST(XlsxReading, StringsStylesAndCellsWithoutReferences)
{
    ScratchDir dir;
    // The runs of a rich string are joined, the phonetic text in rPh is left out, and _x000D_ is
    // the escape for a carriage return. With no references, cells take the next column in turn, so
    // the bare <c/> must still use up a column for the error value to land in the fifth.
    write_minimal_xlsx(
        dir / "forms.xlsx",
        R"(<row><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c><c t="str"><v>f_x000D_</v></c></row>)"
        R"(<row><c t="s"><v>0</v></c><c t="b"><v>0</v></c><c t="d"><v>2024-01-01T00:00:00</v></c><c/><c t="e"><v>#N/A</v></c></row>)",
        R"(<sst><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>ignored</t></rPh></si></sst>)");
    const auto sheets = read_sheets(dir / "forms.xlsx");
    ASSERT_EQ(sheets.size(), 1u);
    using testing::B;
    using testing::E;
    // The second row is five cells wide, so the first gets three Empty cells added. The date cell
    // keeps its ISO text, and #N/A reads as the text #ERROR.
    const std::vector<Row> rows = {{T("inline"), T("f\r"), E(), E(), E()},
                                   {T("rich text"), B(false), T("2024-01-01T00:00:00"), E(), T("#ERROR")}};
    EXPECT_EQ(sheets[0].rows, rows);
}

} // namespace
} // namespace ruvo
