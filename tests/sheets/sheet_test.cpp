/*
 * Checks the parts of the sheet code that need no file: how cells are stored and compared, how
 * they turn into text, and how text turns back into numbers. Two number parsers are covered with
 * different rules: parse_stored_number takes what workbooks store, exponents included, while
 * parse_cell_number takes a typed field and keeps doubtful input as text. The remaining tests
 * cover unique sheet names and the recognition of date formats. DateStyles is the one type here
 * with an order of calls: formats and styles are added, then resolve runs, then is_date is asked.
 */
#include "sheets/sheet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sheet_helpers.h"
#include "sheets/date_formats.h"
#include "sheets/workbook.h"

namespace ruvo
{
namespace
{

using testing::B;
using testing::E;
using testing::N;
using testing::T;

TEST(CellText, WholeNumbersBelowAQuadrillionAreIntegersOthersShortestDecimals)
{
    // Whole numbers below 1e15 are written as integers, which also turns -0.0 into "0". Other
    // values get the shortest decimal that reads back the same, without an exponent: 1e-7 gives
    // "0.0000001".
    const std::vector<std::pair<Cell, std::string>> cases = {
        {E(), ""},
        {T(" as is "), " as is "},
        {N(3.0), "3"},
        {N(-42), "-42"},
        {N(-0.0), "0"},
        {N(2.5), "2.5"},
        {N(0.1 + 0.2), "0.30000000000000004"},
        {N(1e-7), "0.0000001"},
        {N(999999999999999), "999999999999999"},
        {N(1e15), "1000000000000000"},
        {N(1.5e20), "150000000000000000000"},
        {B(true), "TRUE"},
        {B(false), "FALSE"},
    };
    for (const auto& [cell, text] : cases)
        EXPECT_EQ(cell_text(cell), text);
    // The sign of zero is lost in cell_text alone; shortest_decimal keeps it.
    EXPECT_EQ(shortest_decimal(-0.0), "-0");
}

TEST(CellStorage, TextsInsideAndOutsideTheCellCopyMoveAndCompareAlike)
{
    // 13 bytes fit inside the cell, 14 do not; both carry a NUL after them.
    for (const std::string& text :
         std::vector<std::string>{"", "thirteen byte", "fourteen bytes", std::string(100'000, 'x')}) {
        const Cell cell = T(text);
        // Holds for the empty string too: it is a Text cell of length 0, not an Empty one.
        ASSERT_EQ(cell.kind(), Cell::Kind::Text);
        EXPECT_EQ(cell.as_text(), text);
        // Reads one past the view's end, which works because the cell stores a NUL there. A plain
        // string_view promises no such byte.
        EXPECT_EQ(cell.as_text().data()[text.size()], '\0');
        Cell copy = cell;
        EXPECT_EQ(copy, cell);
        // A short text lives inside each copy; a long one is shared by the copies.
        EXPECT_EQ(copy.as_text().data() == cell.as_text().data(), text.size() > 13);
        Cell moved = std::move(copy);
        EXPECT_EQ(moved.as_text(), text);
        EXPECT_TRUE(copy.is_empty()); // NOLINT(bugprone-use-after-move): a moved-from cell is empty
        moved = N(1);                 // the text's buffer is given back
        EXPECT_EQ(moved, N(1));
        // Assigns over a number, so the target has no text to release; a long text becomes shared
        // again.
        moved = cell;
        EXPECT_EQ(moved, cell);
        Cell original = T(text);
        const Cell kept = original;
        original = N(2); // the last owner alone frees a shared text
        EXPECT_EQ(kept.as_text(), text);
    }
    // Cells of different kinds are unequal even where their values look alike, such as 0 and
    // FALSE.
    EXPECT_NE(T("1"), N(1));
    EXPECT_NE(N(0), B(false));
    EXPECT_NE(E(), T(""));
    EXPECT_EQ(B(true), B(true));
}

TEST(StoredNumbers, PlainDecimalsAndEverythingFromCharsReadsRoundExactly)
{
    // The comparison is exact, so a fast path for short decimals must give the same double as the
    // compiler does for the literal. The 19-digit number lies above 2^53 and has to be rounded.
    const std::vector<std::pair<std::string, double>> numbers = {
        {"0", 0},
        {"-0", -0.0},
        {"12.5", 12.5},
        {"-3", -3},
        {".5", 0.5},
        {"0.1", 0.1},
        {"123456789012345", 123456789012345.0},
        {"0.3", 0.3},
        {"1E-3", 1e-3},
        {"1234567890123456789", 1234567890123456789.0},
        {"2.675", 2.675},
        {"12.", 12},
        {"0.000000000000000000001", 1e-21},
    };
    for (const auto& [text, value] : numbers) {
        const auto read = sheets::parse_stored_number(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(*read, value) << text;
        // Needed because -0.0 == 0.0 is true, so the comparison above would accept a lost sign.
        EXPECT_EQ(std::signbit(*read), std::signbit(value)) << text;
    }
    // The whole text must be a number: a leading space or a trailing letter rejects it instead of
    // giving the part that could be read.
    for (const std::string_view text : {"", "-", ".", "1,5", "1.2.3", "12a", " 1", "--1"}) {
        EXPECT_FALSE(sheets::parse_stored_number(text).has_value()) << text;
    }
}

TEST(SheetNames, SanitisesCutsAndNumbersClashes)
{
    // Builds sheets without rows from the raw names and returns the final names in the same order.
    const auto names = [](std::vector<std::string> raw) {
        std::vector<Sheet> sheets;
        for (auto& name : raw)
            sheets.push_back({std::move(name), {}});
        return sheet_names(sheets);
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(names({"Q1/2024"}), List{"Q12024"});
    EXPECT_EQ(names({"[a]:b*c?d\\e"}), List{"abcde"});
    EXPECT_EQ(names({std::string(40, 'x')}), List{std::string(31, 'x')});
    // A name that is blank after trimming becomes "Sheet" and its position counted from 1, here 2.
    EXPECT_EQ(names({"first", "   "}), (List{"first", "Sheet2"}));
    // Names clash regardless of case, but the suffixed name keeps its own spelling.
    EXPECT_EQ(names({"Data", "data"}), (List{"Data", "data (2)"}));
    EXPECT_EQ(names({"A", "A", "A"}), (List{"A", "A (2)", "A (3)"}));
    // The generated name takes part in the clash check, so the later sheet really called Sheet1
    // gets the suffix.
    EXPECT_EQ(names({"", "Sheet1"}), (List{"Sheet1", "Sheet1 (2)"}));
    // A number that another sheet already holds is skipped, whichever came first.
    EXPECT_EQ(names({"x (2)", "x", "x", "X", "A", "A (2)", "A"}),
              (List{"x (2)", "x", "x (3)", "X (4)", "A", "A (2)", "A (3)"}));
    // A 31-character name is cut to 27 before its suffix; characters, not bytes, are counted.
    EXPECT_EQ(names({std::string(31, 'y'), std::string(31, 'y')})[1], std::string(27, 'y') + " (2)");
    // Each é takes two bytes, so 35 of them are 70 bytes. The cut to 31 characters leaves 62
    // bytes; a cut at 31 bytes would split a character.
    std::string accents;
    for (int i = 0; i < 35; ++i)
        accents += "é";
    std::string cut;
    for (int i = 0; i < 31; ++i)
        cut += "é";
    EXPECT_EQ(names({accents}), List{cut});
    // Cut first, then trimmed.
    EXPECT_EQ(names({std::string(30, 'z') + "  tail"}), List{std::string(30, 'z')});
}

TEST(ParseCellNumber, ReadsPlainDecimalsAndKeepsEverythingElseAsText)
{
    // Commas count as thousands separators when groups of three follow, so "1,234" is a number and
    // "0,5" is not. Leading zeros stay text, because 007 as a number would lose its zeros. Em and
    // no-break spaces are trimmed like ordinary ones. That literal is split because a hex escape
    // would otherwise take in the letter a after it.
    const std::vector<std::pair<std::string, Cell>> cases = {
        {" 12 ", N(12)},
        {"1,234.5", N(1234.5)},
        {"1,234", N(1234)},
        {"-.5", N(-0.5)},
        {"+3", N(3)},
        {"0.25", N(0.25)},
        {"0", N(0)},
        {"5.", N(5)},
        {"007", T("007")},
        {"00.5", T("00.5")},
        {"0,5", T("0,5")},
        {"1e5", T("1e5")},
        {"12%", T("12%")},
        {"1.2.3", T("1.2.3")},
        {"+-3", T("+-3")},
        {"-", T("-")},
        {"TRUE", T("TRUE")},
        {"   ", E()},
        {"", E()},
        {"\xE2\x80\x83"
         "a,b\xC2\xA0",
         T("a,b")},
        {"1" + std::string(400, '0'), T("1" + std::string(400, '0'))}, // not finite as a double
    };
    for (const auto& [field, cell] : cases)
        EXPECT_EQ(parse_cell_number(field), cell) << field;
}

TEST(DateFormats, RecognisesDatePartsOutsideQuotesAndBrackets)
{
    using sheets::is_date_format_code;
    for (const char* code : {"yyyy-mm-dd", "d/m/yy", "hh:mm:ss", "[h]:mm", "[$-409]mmmm d, yyyy", "[Red]dd.mm.yyyy",
                             "yyyy\\-mm\\-dd\\ hh:mm", "mm:ss.0"}) {
        EXPECT_TRUE(is_date_format_code(code)) << code;
    }
    // These hold date letters that do not count: in quotes ("days"), in a colour name ([Red]) or
    // after a backslash (0\d).
    for (const char* code : {"General", "0.00", "#,##0", "0.00E+00", "\"days\" 0", "[Red]0.00", "0\\d", "@",
                             "\"TRUE\";\"TRUE\";\"FALSE\"", "_-* #,##0_-"}) {
        EXPECT_FALSE(is_date_format_code(code)) << code;
    }
    // The ids 164 and 165 are defined by the workbook and are judged by their codes; the others
    // used below are built in and need no code.
    sheets::DateStyles styles;
    styles.add_format(164, "0.0");
    styles.add_format(165, "dd/mm/yyyy");
    // is_date takes the position of a style in this list, not its format id: position 5 is id 165,
    // dd/mm/yyyy, and so a date.
    for (std::uint32_t id : {0u, 14u, 22u, 45u, 164u, 165u, 23u})
        styles.add_style(id);
    styles.resolve();
    const std::vector<bool> expected = {false, true, true, true, false, true, false};
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(styles.is_date(i), expected[i]) << i;
    // An index past the last style is answered with false, so a cell with a bad style index reads
    // as a plain number.
    EXPECT_FALSE(styles.is_date(99));
}

} // namespace
} // namespace ruvo
