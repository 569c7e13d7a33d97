// Number cells as XML workbooks store them: what producers write around the
// number, and what an odd value reads as instead of failing the workbook.

#include <gtest/gtest.h>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::B;
using testing::E;
using testing::N;
using testing::T;

struct CellCase {
    std::string xml; // the cell's XML after <c r="B1"
    Cell cell;
};

TEST(NumberCells, XlsxValuesReadAsExcelReadsThem)
{
    const CellCase cases[] = {
        {"><v>41</v>", N(41)},
        {"><v> 41</v>", N(41)},
        {"><v>41 </v>", N(41)},
        {"><v>\n\t-2.5E1\r\n</v>", N(-25)},
        {"><v>  </v>", E()},
        {"><v>abc</v>", T("abc")}, // kept, not a reason to refuse the workbook
        {"><v> 12 34 </v>", T("12 34")},
        {"><v>1e999</v>", T("1e999")},           // no double holds it
        {" s=\"1\"><v> 45292 </v>", T("45292")}, // date-styled: the serial
        {" t=\"s\"><v> 0 </v>", T("shared")},
        {" t=\"b\"><v> 1 </v>", B(true)},
    };
    testing::ScratchDir dir;
    for (const CellCase& c : cases) {
        testing::write_minimal_xlsx(
            dir / "cells.xlsx", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1")" + c.xml + "</c></row>",
            "<sst><si><t>shared</t></si></sst>", "",
            R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)");
        const std::vector<Sheet> sheets = read_sheets(dir / "cells.xlsx");
        ASSERT_EQ(sheets.size(), 1u) << c.xml;
        const Row expected = c.cell.is_empty() ? Row{N(1)} : Row{N(1), c.cell};
        EXPECT_EQ(sheets[0].rows, std::vector<Row>{expected}) << c.xml;
    }
}

TEST(NumberCells, OdsValuesReadAsXlsxValues)
{
    const std::pair<std::string, Cell> cases[] = {
        {"2.5", N(2.5)},
        {" 2.5 ", N(2.5)},
        {"abc", T("abc")},
        {" ", E()},
    };
    testing::ScratchDir dir;
    for (const auto& [value, cell] : cases) {
        testing::write_ods_content(
            dir / "cells.ods",
            R"(<table:table table:name="S"><table:table-row><table:table-cell office:value-type="float" office:value=")" +
                value + R"("><text:p>shown</text:p></table:table-cell></table:table-row></table:table>)");
        const std::vector<Sheet> sheets = read_sheets(dir / "cells.ods");
        ASSERT_EQ(sheets.size(), 1u) << value;
        const std::vector<Row> expected = cell.is_empty() ? std::vector<Row>{} : std::vector<Row>{{cell}};
        EXPECT_EQ(sheets[0].rows, expected) << value;
    }
}

} // namespace
} // namespace ruvo
