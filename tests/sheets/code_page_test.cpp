#include "sheets/code_page.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(CodePage, DecodesTheWindowsAndMacintoshSetsExcelNames)
{
    struct Case {
        std::uint16_t code_page;
        std::string bytes, text;
    };
    const Case cases[] = {
        {1252, "\xD6stra \x80", "Östra €"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {1250, "\x8A\xE8", "Šč"},
        {932, "\x93\xFA\x96\x7B", "日本"}, // Shift-JIS: two bytes a character
        {32768, "\x8A", "ä"},              // Macintosh Roman
        {367, "plain \x80", "plain €"},    // "ASCII", read as its Windows superset
        {9999, "\x80", "€"},               // unknown: Excel's default
        {1200, "\x80", "€"},               // UTF-16 is no 8-bit set
        {1251,
         "a\x98"
         "b",
         "a\uFFFDb"},                      // undefined in 1251
        {932, "\x93\xFA\x93", "日\uFFFD"}, // a double-byte character cut off
        {1252, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheets::CodePage(c.code_page).decode(c.bytes), c.text) << c.code_page;
}

TEST(CodePage, ALongTextDecodesWhole)
{
    const std::string bytes(5000, '\xE9');
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected += "é";
    EXPECT_EQ(sheets::CodePage(1252).decode(bytes), expected);
}

} // namespace
} // namespace ruvo
