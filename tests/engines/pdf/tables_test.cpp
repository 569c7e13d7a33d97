#include "engines/pdf/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "sheets/read.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

// Characters of one word: each `width` wide, touching, bottom at y, `height` high.
std::vector<PageChar> word(std::string_view text, float x, float y, float height = 10, float width = 6)
{
    std::vector<PageChar> chars;
    for (const char c : text) {
        chars.push_back({static_cast<char32_t>(c), x, x + width, y, y + height});
        x += width;
    }
    return chars;
}

std::vector<PageChar> join(std::initializer_list<std::vector<PageChar>> words)
{
    std::vector<PageChar> chars;
    for (const auto& w : words)
        chars.insert(chars.end(), w.begin(), w.end());
    return chars;
}

std::vector<std::vector<std::string>> texts(const std::vector<TextRow>& rows)
{
    std::vector<std::vector<std::string>> out;
    for (const TextRow& row : rows) {
        out.emplace_back();
        for (const TextCell& cell : row)
            out.back().push_back(cell.text);
    }
    return out;
}

using Texts = std::vector<std::vector<std::string>>;

TEST(GroupCells, GapsBetweenWordsDecideCellsAndSpaces)
{
    // Words 10 points high: a gap over 5.5 splits, over 2 adds a space, else they join.
    for (const auto& [gap, expected] : std::vector<std::pair<float, Texts>>{
             {10, {{"ab", "cd"}}}, {4, {{"ab cd"}}}, {1, {{"abcd"}}}, {-3, {{"abcd"}}}}) {
        EXPECT_EQ(texts(group_cells(join({word("ab", 100, 500), word("cd", 112 + gap, 500)}), kTableGapFactor)),
                  expected)
            << gap;
    }
    // The wider factor of the text layer keeps the 10-point gap inside one cell.
    EXPECT_EQ(texts(group_cells(join({word("ab", 100, 500), word("cd", 122, 500)}), kTextLayerGapFactor)),
              (Texts{{"ab cd"}}));
}

TEST(GroupCells, RowsFollowTheFirstCharacterTopOfThePageFirst)
{
    // Given bottom line first, in reverse reading order: rows still come top first, cells left to right.
    const auto chars = join({word("low", 300, 100),
                             word("Left", 100, 400),
                             word("Right", 300, 400),
                             // A superscript 6 high whose centre is 2 above the line's: within 3, it joins.
                             word("2", 124, 404, 6),
                             // A white-space character and a control character only separate.
                             {{U' ', 130, 136, 400, 410}, {U'\n', 136, 137, 400, 410}}});
    const auto rows = group_cells(chars, kTableGapFactor);
    EXPECT_EQ(texts(rows), (Texts{{"Left2", "Right"}, {"low"}}));
    EXPECT_EQ(rows[0][0], (TextCell{"Left2", 100, 410, 10}));

    // A tall capital first: a small character joins by the smaller of the two heights.
    const auto tall = join({word("B", 100, 400, 20), word("ig", 106, 404, 4)});
    EXPECT_EQ(texts(group_cells(tall, kTableGapFactor)), (Texts{{"B"}, {"ig"}}));
    const auto close = join({word("B", 100, 400, 20), word("ig", 106, 408, 4)});
    EXPECT_EQ(texts(group_cells(close, kTableGapFactor)), (Texts{{"Big"}}));
}

TEST(GroupCells, DegenerateBoxesNeverBreakTheGrouping)
{
    EXPECT_TRUE(group_cells({}, kTableGapFactor).empty());
    EXPECT_TRUE(group_cells({{U' ', 0, 5, 0, 10}, {U'\u3000', 5, 9, 0, 10}}, kTableGapFactor).empty());
    // Zero-height characters count as 1 point high: 0.1 apart joins, 0.4 adds a space, 0.6 splits.
    EXPECT_EQ(texts(group_cells(
                  {{U'a', 0, 1, 50, 50}, {U'b', 1.1f, 2, 50, 50}, {U'c', 2.4f, 3, 50, 50}, {U'd', 3.6f, 4, 50, 50}},
                  kTableGapFactor)),
              (Texts{{"ab c", "d"}}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto rows = group_cells({{U'x', nan, nan, nan, nan}, {U'y', 0, 5, 0, 10}, {U'z', nan, 9, 0, 10}}, 0.55f);
    std::size_t cells = 0;
    for (const auto& row : rows)
        cells += row.size();
    EXPECT_EQ(cells, 3u);
}

TEST(PageTables, SheetsAreNamedAfterTheirRealPageNumbers)
{
    const auto sheets = tables_from_pages({word("one", 100, 500), {}, word("three", 100, 500)});
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Page 1");
    EXPECT_EQ(sheets[1].name, "Page 3");
    EXPECT_EQ(sheets[1].rows, (std::vector<Row>{{Cell::text("three")}}));
    EXPECT_TRUE(tables_from_pages({{}, {}}).empty());
    // Only white space: a sheet, but without rows.
    const auto blank = tables_from_pages({{{U' ', 0, 5, 0, 10}}});
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_TRUE(blank[0].rows.empty());
}

TEST(PageTables, CellsFindTheirColumnByTheNearestAnchor)
{
    // Characters 10 high (t = 15): lefts 100 and 101.5 merge into one anchor, 140 is another.
    const auto near = tables_from_pages({join({word("5", 100, 700), word("6", 101.5f, 680), word("7", 140, 660)})});
    EXPECT_EQ(near[0].rows, (std::vector<Row>{{Cell::number(5)}, {Cell::number(6)}, {{}, Cell::number(7)}}));

    const auto page = join({
        word("Name", 100, 700),
        word("Qty", 200, 700),
        word("Unit", 300, 700),
        // Two pieces nearest one anchor become one text, numbers included.
        word("12", 100, 680, 10, 3),
        word("34", 112, 680, 10, 3),
        // A number taken back to text without its comma.
        word("1,234", 200, 660, 10, 1),
        word("kg", 212, 660, 10, 1),
        word("007", 300, 660),
        // Only at the third column: two empty cells first.
        word("0.25", 300, 640),
    });
    const auto sheets = tables_from_pages({page});
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows, (std::vector<Row>{
                                  {Cell::text("Name"), Cell::text("Qty"), Cell::text("Unit")},
                                  {Cell::text("12 34")},
                                  {{}, Cell::text("1234 kg"), Cell::text("007")},
                                  {{}, {}, Cell::number(0.25)},
                              }));
}

class PdfTables : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    std::vector<fs::path> to_sheet(const fs::path& pdf, const std::string& format)
    {
        progress.clear();
        return run_pdf_job({pdf}, out.path(), {{"op", "toSheet"}, {"format", format}},
                           [this](double p) { progress.push_back(p); }, {});
    }

    ScratchDir dir;
    ScratchDir out;
    std::vector<double> progress;
};

TEST_F(PdfTables, TypstTableBecomesCsvAndXlsxWithNumbersAndText)
{
    const fs::path pdf = testing::typst_pdf(dir, "figures", R"(#set page(width: 400pt, height: 300pt)
#table(columns: (80pt, 80pt, 80pt), stroke: none,
  [1], [2.5], [007],
  [10], [20], [30],
  [1,234], [#"-4"], [0.25],
  [7], [8], [9.75])
)");
    EXPECT_EQ(to_sheet(pdf, "csv"), (std::vector<fs::path>{out / "figures.csv"}));
    EXPECT_EQ(progress, (std::vector<double>{0.6, 1.0}));
    EXPECT_EQ(testing::read_file(out / "figures.csv"), "\xEF\xBB\xBF"
                                                       "1,2.5,007\n10,20,30\n1234,-4,0.25\n7,8,9.75\n");

    EXPECT_EQ(to_sheet(pdf, "xlsx"), (std::vector<fs::path>{out / "figures.xlsx"}));
    const auto sheets = read_sheets(out / "figures.xlsx");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Page 1");
    const auto n = [](double v) { return Cell::number(v); };
    EXPECT_EQ(sheets[0].rows, (std::vector<Row>{{n(1), n(2.5), Cell::text("007")},
                                                {n(10), n(20), n(30)},
                                                {n(1234), n(-4), n(0.25)},
                                                {n(7), n(8), n(9.75)}}));
}

TEST_F(PdfTables, PictureOnlyPdfIsRefusedAndWritesNothing)
{
    const fs::path pdf = dir.write("scan.pdf", testing::picture_pdf());
    try {
        to_sheet(pdf, "xlsx");
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.payload(),
                  "no table text was found (a scanned PDF needs OCR first: PDF Toolkit \xE2\x86\x92 Make searchable)");
    }
    EXPECT_TRUE(out.names().empty());
    EXPECT_THROW(pdf_to_sheet_outputs(pdf, out.path(), DocFormat::docx, {}, {}), EngineError);
}

} // namespace
} // namespace ruvo
