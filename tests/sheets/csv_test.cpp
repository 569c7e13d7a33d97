/*
 * Checks CSV reading and writing from both ends: raw bytes into rows, rows into text, and whole
 * files through read_sheets and write_sheets. The in-memory cases fix the delimiter choice,
 * decoding, quoting and the handling of blank lines. The file cases work in a ScratchDir and check
 * sheet names, output names, error texts and what stays on disk after a failure or a cancel.
 * Reader and writer are tied together by the byte order mark and by the "" that marks an empty
 * row, so a change to one side usually concerns the other.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::B;
using testing::E;
using testing::error_text;
using testing::N;
using testing::read_file;
using testing::ScratchDir;
using testing::T;

const std::string kBom = "\xEF\xBB\xBF";

TEST(ReadCsv, DetectsTheDelimiterFromTheFirstLine)
{
    // The rows fit a count over the first line: "a;b;c,d" has two semicolons against one comma, so
    // the comma stays in the text. On a tie, comma goes before semicolon and tab before pipe.
    const std::vector<std::pair<std::string, std::vector<Row>>> cases = {
        {"a;b;c,d\n", {{T("a"), T("b"), T("c,d")}}},
        {"a,b;c\n", {{T("a"), T("b;c")}}},
        {"a\tb|c\n", {{T("a"), T("b|c")}}},
        {"a|b|c\tx\n", {{T("a"), T("b"), T("c\tx")}}},
        {"abc\nd;e,f\n", {{T("abc")}, {T("d;e"), T("f")}}}, // none of the four in the first line: comma
        {"x;y\r\n1;2\r\n", {{T("x"), T("y")}, {N(1), N(2)}}},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(read_csv_bytes(text, "s").rows, rows) << text;
}

TEST(ReadCsv, DecodesUtf8OrLatin1AndDropsTheByteOrderMark)
{
    EXPECT_EQ(read_csv_bytes(kBom + "name,2\n", "s").rows, (std::vector<Row>{{T("name"), N(2)}}));
    // A lone E9 byte is not valid UTF-8, so the text is taken as Latin-1 and é comes out as the
    // two bytes C3 A9.
    EXPECT_EQ(read_csv_bytes("caf\xE9", "s").rows, (std::vector<Row>{{T("caf\xC3\xA9")}}));
    // Not UTF-8 as a whole: the BOM bytes stay, as Latin-1 characters.
    EXPECT_EQ(read_csv_bytes(kBom + "\xE9", "s").rows, (std::vector<Row>{{T("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9")}}));
}

TEST(ReadCsv, QuotesBlankLinesAndRaggedRecords)
{
    // The blank lines, one ended by LF and one by CRLF, give no rows. A lone CR ends a record, so
    // "1,2\r3" is two rows of different widths. A field holding just a space reads as Empty, and a
    // quote still open at the end of the input keeps its text.
    const std::string text = "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n\n\r\n1,2\r3\n, ,x\n\"open";
    const std::vector<Row> rows = {
        {T("a,b"), T("say \"hi\""), T("two\nlines")}, {N(1), N(2)}, {N(3)}, {E(), E(), T("x")}, {T("open")},
    };
    EXPECT_EQ(read_csv_bytes(text, "s").rows, rows);
    EXPECT_TRUE(read_csv_bytes("", "s").rows.empty());
}

TEST(ReadSheets, CsvAndTsvByExtensionInAnyCase)
{
    ScratchDir dir;
    const auto sheets = read_sheets(dir.write("DATA.CSV", "a,1\n"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "DATA");
    EXPECT_EQ(sheets[0].rows, (std::vector<Row>{{T("a"), N(1)}}));
    // A .tsv file still detects its delimiter.
    EXPECT_EQ(read_sheets(dir.write("list.Tsv", "a,b,c\td\n"))[0].rows,
              (std::vector<Row>{{T("a"), T("b"), T("c\td")}}));
    // An empty file is still one sheet, named after the file, with no rows.
    const auto empty = read_sheets(dir.write("empty.csv", ""));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].name, "empty");
    EXPECT_TRUE(empty[0].rows.empty());
    EXPECT_EQ(error_text([&] { read_sheets(dir / "missing.csv"); }), "No such file or directory (os error 2)");
}

TEST(WriteCsv, QuotesOnlyWhereNeededAndMarksEmptyRows)
{
    // A row without cells, one Empty cell and one empty text are each written as "", because
    // ReadCsv drops a blank line and the row would be lost. Two Empty cells need no mark, as their
    // comma already keeps the line from being blank.
    const std::vector<Row> rows = {
        {T("plain"), T("a,b"), T("say \"hi\""), T("two\nlines"), T("cr\r")},
        {N(3.0), N(2.5), B(true), E()},
        {},
        {E()},
        {T("")},
        {E(), E()},
    };
    EXPECT_EQ(csv_text(rows), kBom + "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\n"
                                     "3,2.5,TRUE,\n"
                                     "\"\"\n\"\"\n\"\"\n"
                                     ",\n");
}

TEST(WriteSheets, CsvNamesOneFileForOneSheetAndOnePerSheetOtherwise)
{
    ScratchDir dir;
    const auto one = write_sheets(dir.path(), {{"ignored", {{T("x")}}}}, "report", SheetTarget::Csv);
    EXPECT_EQ(one, std::vector<std::filesystem::path>{dir / "report.csv"});
    EXPECT_EQ(read_file(one[0]), kBom + "x\n");

    // A workbook sheet's leading empty rows stay as lines of their own.
    const auto several =
        write_sheets(dir.path(), {{"A", {{}, {T("a")}}}, {"B/C", {{N(1)}}}, {"", {}}}, "book", SheetTarget::Csv);
    // The slash in "B/C" is dropped, and the nameless third sheet is called after its position,
    // Sheet3.
    const std::vector<std::filesystem::path> expected = {dir / "book - A.csv", dir / "book - BC.csv",
                                                         dir / "book - Sheet3.csv"};
    EXPECT_EQ(several, expected);
    EXPECT_EQ(read_file(several[0]), kBom + "\"\"\na\n");
    EXPECT_EQ(read_file(several[2]), kBom);
    // Nothing replaces an existing file.
    EXPECT_EQ(write_sheets(dir.path(), {{"s", {}}}, "report", SheetTarget::Csv)[0], dir / "report (1).csv");
}

TEST(WriteSheets, SeveralSheetCsvKeepsTheFilesWrittenBeforeAFailure)
{
    ScratchDir dir;
    // The second name makes a file name longer than the file system allows.
    const std::string stem(200, 's');
    // Four bytes times 31 characters is 124 bytes, so the file name is 200 + 3 for " - " + 124 + 4
    // for ".csv" = 331 bytes, the number in the message. The first sheet's name takes 208 bytes
    // and fits.
    std::string long_name;
    for (int i = 0; i < 31; ++i)
        long_name += "\xF0\x9F\x93\x8A";
    const std::string text = error_text([&] {
        write_sheets(dir.path(), {{"A", {{T("a")}}}, {long_name, {{T("b")}}}}, stem, SheetTarget::Csv);
    });
    EXPECT_EQ(text,
              "The output's name is too long for its folder (331 bytes). Give the input a shorter name and convert "
              "it again.");
    EXPECT_EQ(dir.names(), std::vector<std::string>{stem + " - A.csv"});
}

TEST(WriteSheets, ACancelledWriteLeavesNothing)
{
    ScratchDir dir;
    // The stop is requested before the first write, and the three targets share one folder, so the
    // single check at the end covers them together.
    std::stop_source stop;
    stop.request_stop();
    for (SheetTarget target : {SheetTarget::Csv, SheetTarget::Xlsx, SheetTarget::Ods}) {
        EXPECT_EQ(error_text([&] {
                      write_sheets(dir.path(), {{"A", {{T("a")}}}, {"B", {{T("b")}}}}, "out", target, stop.get_token());
                  }),
                  "Cancelled");
    }
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
} // namespace ruvo
