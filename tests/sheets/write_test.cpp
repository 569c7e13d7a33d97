/*
 * Tests of writing sheets to XLSX, ODS and CSV: size limits, cell values, column widths, sheet
 * names, refusals and package layout. A typical case builds sheets in memory, writes them into its
 * own ScratchDir, then checks the outcome by reading the file back, searching the XML inside the
 * package or listing it with unzip. Where a write must be refused, the error text is compared and
 * the directory must still be empty, so that check has to come before the first successful write
 * there. The ODS content test uses no files and compares strings directly.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/child_process.h"
#include "sheet_helpers.h"
#include "sheets/ods_write.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "sheets/zip_package.h"
#include "support/scratch_dir.h"
#include "text/markup.h"

namespace ruvo
{
namespace
{

using testing::B;
using testing::E;
using testing::error_text;
using testing::N;
using testing::ScratchDir;
using testing::T;

// Builds one sheet holding exactly `cells` cells: full rows, then a shorter last row for the
// remainder. 5'000'001 gives 5000 full rows and one row of a single cell.
std::vector<Sheet> sheets_of_cells(std::size_t cells)
{
    // Rows of 1000 empty cells: the count is what matters, not the content.
    Sheet sheet{"big", std::vector<Row>(cells / 1000)};
    for (Row& row : sheet.rows)
        row.resize(1000);
    // The division above rounds down, so without this row 5'000'001 would yield only 5'000'000
    // cells and the refusal test would not cross the limit.
    if (cells % 1000 != 0) sheet.rows.emplace_back(cells % 1000);
    return {std::move(sheet)};
}

// XLSX and ODS are built in memory, so they stop at 5,000,000 cells; CSV streams and has no limit.
class CellLimit : public ::testing::TestWithParam<SheetTarget>
{
};

TEST_P(CellLimit, FiveMillionCellsAreWrittenOneMoreIsRefused)
{
    ScratchDir dir;
    const SheetTarget target = GetParam();
    // CSV leaves early because the refusal expected below does not apply to it; the count that is
    // one too many for the others still gives its one file.
    if (target == SheetTarget::Csv) {
        EXPECT_EQ(write_sheets(dir.path(), sheets_of_cells(5'000'001), "big", target).size(), 1u);
        return;
    }
    EXPECT_EQ(error_text([&] { write_sheets(dir.path(), sheets_of_cells(5'000'001), "big", target); }),
              "Unsupported or damaged file: this spreadsheet is too big (5000001 cells; up to 5000000)");
    // The refusal must leave no file behind. This has to run before the next write, which does
    // create one.
    EXPECT_TRUE(dir.names().empty());
    EXPECT_EQ(write_sheets(dir.path(), sheets_of_cells(5'000'000), "big", target).size(), 1u);
}

// The lambda names each instance by its target instead of an index. GoogleTest accepts only
// letters, digits and underscores in these names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Targets, CellLimit, ::testing::Values(SheetTarget::Xlsx, SheetTarget::Ods, SheetTarget::Csv),
                         [](const auto& info) {
                             switch (info.param) {
                             case SheetTarget::Xlsx:
                                 return "Xlsx";
                             case SheetTarget::Ods:
                                 return "Ods";
                             case SheetTarget::Csv:
                                 return "Csv";
                             }
                             return "Other";
                         });

TEST(WriteXlsx, ValuesReadBack)
{
    ScratchDir dir;
    Sheet values{"Values", {{T("text"), N(2.5), B(true), E(), N(-7)}, {}, {T("x\ty & <z>")}}};
    const auto path = write_sheets(dir.path(), {values, {"Other", {}}}, "book", SheetTarget::Xlsx).at(0);
    EXPECT_EQ(path, dir / "book.xlsx");
    const auto sheets = read_sheets(path);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Values");
    // Short rows come back padded with empty cells to the widest row, here 5: the empty second row
    // reads as Row(5) and the one-cell third row gains four.
    EXPECT_EQ(
        sheets[0].rows,
        (std::vector<Row>{{T("text"), N(2.5), B(true), E(), N(-7)}, Row(5), {T("x\ty & <z>"), E(), E(), E(), E()}}));
    // A sheet without rows is still written and counted, and it reads back with no rows rather
    // than one empty row.
    EXPECT_TRUE(sheets[1].rows.empty());
    // A second write under a taken name does not replace the first file; it gets a numbered name.
    EXPECT_EQ(write_sheets(dir.path(), {values}, "book", SheetTarget::Xlsx).at(0), dir / "book (1).xlsx");
}

TEST(WriteXlsx, RowsAndCellsPastExcelsGridAreDropped)
{
    ScratchDir dir;
    // Indexes start at 0 and Excel's rows at 1: index 1'048'575 is row 1048576, the last that
    // fits, and back() is row 1048577, one too far.
    Sheet tall{"Tall", std::vector<Row>(1'048'577)};
    tall.rows.back() = Row{N(1)};
    tall.rows[1'048'575] = Row{N(2)};
    // 16'385 cells reach one past column XFD, which is number 16'384 (24*676 + 6*26 + 4), so the
    // last cell would be XFE1.
    Sheet wide{"Wide", {Row(16'385, N(3))}};
    const auto path = write_sheets(dir.path(), {tall, wide}, "grid", SheetTarget::Xlsx).at(0);
    const sheets::ZipPackage package(path);
    const std::string tall_xml = package.read("xl/worksheets/sheet1.xml");
    EXPECT_NE(tall_xml.find("<c r=\"A1048576\""), std::string::npos);
    // Searching for the bare number also catches a row element or a range that mentions the
    // dropped row, not just a cell reference.
    EXPECT_EQ(tall_xml.find("1048577"), std::string::npos);
    const std::string wide_xml = package.read("xl/worksheets/sheet2.xml");
    EXPECT_NE(wide_xml.find("<c r=\"XFD1\""), std::string::npos);
    EXPECT_EQ(wide_xml.find("XFE1"), std::string::npos);
}

TEST(WriteXlsx, ColumnWidthsFollowTheLongestText)
{
    ScratchDir dir;
    // The expected widths fit the longest text plus 2, held between 6 and 60, before the padding.
    // 12345 gives 5 + 2 = 7 even with the shorter 2.5 below it, "abc" would give 5 but is raised
    // to 6, and the 100 characters stop at 60.
    Sheet sheet{
        "W",
        {{T("abc"), T(std::string(10, 'x')), T(std::string(100, 'y')), N(12345), T("é")}, {E(), E(), E(), N(2.5)}}};
    const auto path = write_sheets(dir.path(), {sheet}, "w", SheetTarget::Xlsx).at(0);
    const std::string xml = sheets::ZipPackage(path).read("xl/worksheets/sheet1.xml");
    std::vector<std::string> widths;
    // The raw string needs its `re` delimiter because the pattern itself contains a parenthesis
    // followed by a quote. Group 2 is the width; a col element spanning several columns would add
    // only one entry, and the comparison would fail.
    const std::regex col(R"re(<col min="(\d+)" max="\d+" width="([\d.]+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), col); it != std::sregex_iterator(); ++it) {
        widths.push_back((*it)[2].str());
    }
    // libxlsxwriter stores the width with its padding for the default font.
    const std::vector<std::string> expected = {"6.7109375", "12.7109375", "60.7109375", "7.7109375", "6.7109375"};
    EXPECT_EQ(widths, expected);
}

TEST(WriteXlsx, TheWritersRefusalsBecomeErrors)
{
    ScratchDir dir;
    const std::string apostrophe = error_text([&] {
        write_sheets(dir.path(), {{"'Q1", {{T("a")}}}}, "a", SheetTarget::Xlsx);
    });
    // The doubled quote at the start is the message's own quote followed by the apostrophe of the
    // name.
    EXPECT_EQ(
        apostrophe,
        "could not write the Excel file: the sheet name ''Q1' is refused: Worksheet name cannot start or end with "
        "an apostrophe.");
    const Sheet long_text{"L", {{T(std::string(40'000, 'a'))}}};
    EXPECT_EQ(error_text([&] { write_sheets(dir.path(), {long_text}, "b", SheetTarget::Xlsx); }),
              "could not write the Excel file: String exceeds Excel's limit of 32,767 characters.");
    // Neither refusal may leave a partial file; the loop below fills the directory, so this must
    // stay ahead of it.
    EXPECT_TRUE(dir.names().empty());
    // The same sheets are fine as ODS and CSV.
    for (SheetTarget target : {SheetTarget::Ods, SheetTarget::Csv}) {
        EXPECT_NO_THROW(write_sheets(dir.path(), {{"'Q1", {{T("a")}}}}, "c", target));
        EXPECT_NO_THROW(write_sheets(dir.path(), {long_text}, "d", target));
    }
}

TEST(OdsContent, WritesEveryCellWithItsTypeAndEscapesText)
{
    // Each value targets one rule: \x07 is dropped while tab and newline stay, 7.0 loses its
    // fraction, and -0.0 keeps its sign in the value but shows as 0. "DATA" clashes with "Data"
    // regardless of case and becomes "DATA (2)", and the 40-letter name is cut to 31.
    const std::vector<Sheet> sheets = {
        {"R'D&", {{T("a&<b"), T("tab\tline\nend\x07"), N(1234.5), N(7.0), N(-0.0), B(true), E()}, {}}},
        {"Data", {}},
        {"DATA", {}},
        {std::string(40, 'n'), {}},
    };
    const std::string opening =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet>)";
    // Expected for a sheet with no rows at all: one row with one empty cell. An empty row within a
    // sheet that has others stays a row element without cells.
    const std::string empty_table_row = "<table:table-row><table:table-cell/></table:table-row>";
    const std::string expected =
        opening + R"(<table:table table:name="R'D&amp;"><table:table-row>)" +
        R"(<table:table-cell office:value-type="string"><text:p>a&amp;&lt;b</text:p></table:table-cell>)" +
        "<table:table-cell office:value-type=\"string\"><text:p>tab\tline\nend</text:p></table:table-cell>" +
        R"(<table:table-cell office:value-type="float" office:value="1234.5"><text:p>1234.5</text:p></table:table-cell>)" +
        R"(<table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell>)" +
        R"(<table:table-cell office:value-type="float" office:value="-0"><text:p>0</text:p></table:table-cell>)" +
        R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>)" +
        "<table:table-cell/></table:table-row><table:table-row></table:table-row></table:table>" +
        R"(<table:table table:name="Data">)" + empty_table_row + "</table:table>" +
        R"x(<table:table table:name="DATA (2)">)x" + empty_table_row + "</table:table>" +
        R"(<table:table table:name=")" + std::string(31, 'n') + R"(">)" + empty_table_row + "</table:table>" +
        "</office:spreadsheet></office:body></office:document-content>";
    EXPECT_EQ(ods_content_xml(sheets), expected);
    EXPECT_EQ(markup_text("\""), "&quot;");
    EXPECT_EQ(markup_text("'"), "'");
    // Of the control characters, XML 1.0 allows only tab, line feed and carriage return, so \x01
    // and \x1F vanish and \r stays.
    EXPECT_EQ(markup_text("a\x01\x1F\r"), "a\r");
}

TEST(WriteOds, ThePackageHasMimetypeStoredFirstAndFixedDates)
{
    ScratchDir dir;
    const auto path = write_sheets(dir.path(), {{"S", {{T("a")}}}}, "pack", SheetTarget::Ods).at(0);
    // Listing with unzip checks the package independently of the project's own ZIP reader.
    const ChildResult listing = run_child({"/usr/bin/unzip", {"-Z", "-v", path.string()}}, {});
    ASSERT_EQ(listing.exit_code, 0);
    const std::string& text = listing.stdout_bytes;
    const auto mimetype = text.find("file system or operating system of origin"); // one block per entry
    ASSERT_NE(mimetype, std::string::npos);
    std::vector<std::string> names, methods, dates;
    const std::regex entry(R"(Central directory entry #\d+:\n-+\n\n  (\S+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    // Only the first word of the method is captured, so any explanation after it in the listing is
    // left out.
    const std::regex method(R"(compression method:\s+(\w+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), method); it != std::sregex_iterator(); ++it) {
        methods.push_back((*it)[1]);
    }
    const std::regex date(R"re(file last modified on \(DOS date/time\):\s+(.+))re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), date); it != std::sregex_iterator(); ++it) {
        dates.push_back((*it)[1]);
    }
    // The three lists follow the order of the package's entries, so equal positions describe the
    // same entry: mimetype comes first and is the only one not compressed.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/manifest.xml", "content.xml"}));
    EXPECT_EQ(methods, (std::vector<std::string>{"none", "deflated", "deflated"}));
    // 1980 Jan 1 is the earliest date the DOS format can hold; expecting it for every entry shows
    // that the clock does not reach the package.
    EXPECT_EQ(dates, (std::vector<std::string>(3, "1980 Jan 1 00:00:00")));

    // The offset used at the end counts 30 fixed bytes of the local header, then 8 of name and 46
    // of content. It holds only while that header has no extra field.
    const sheets::ZipPackage package(path);
    EXPECT_EQ(package.read("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
    // Pins the manifest by length alone, so an edit that changes its size must update this number.
    EXPECT_EQ(package.read("META-INF/manifest.xml").size(), 391u);
    // The mimetype's bytes sit right after the first local header, as OpenDocument requires.
    EXPECT_EQ(testing::read_file(path).substr(30, 8 + 46), "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
}

TEST(WriteSheetOutputs, RefusesAnEmptyListBeforeWritingAndWritesOtherwise)
{
    ScratchDir dir;
    EXPECT_EQ(error_text([&] { write_sheet_outputs({}, dir.path(), "scan", SheetTarget::Xlsx); }),
              "Unsupported or damaged file: no table text was found (a scanned PDF needs OCR first: PDF Toolkit → "
              "Make searchable)");
    EXPECT_TRUE(dir.names().empty());
    // A single sheet written as CSV takes the plain stem, without the sheet's name in the file
    // name.
    EXPECT_EQ(write_sheet_outputs({{"Page 1", {{T("a"), N(1)}}}}, dir.path(), "scan", SheetTarget::Csv),
              std::vector<std::filesystem::path>{dir / "scan.csv"});
}

} // namespace
} // namespace ruvo
