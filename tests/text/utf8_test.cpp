/*
 * Checks the conversion between UTF-8 bytes and code points, and the hex digit and space trimming
 * helpers. Malformed input is not an error: U+FFFD (EF BF BD) takes its place.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ruvo
{
namespace
{

TEST(ValidUtf8, ReplacesEachBadByteAndKeepsGoodText)
{
    // The count follows the bytes, not the sequences: the three bytes ED A0 80 give three
    // replacements.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},                                 // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(valid_utf8(in), out);
}

TEST(AppendUtf8, EncodesEachLengthAndReplacesWhatUtf8CannotCarry)
{
    // 0x110000 is one past the last code point, U+10FFFF.
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"}, // a lone surrogate
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [code, bytes] : cases) {
        // The leading "x" shows that the bytes are added to the text and do not replace it.
        std::string text = "x";
        append_utf8(text, code);
        EXPECT_EQ(text, "x" + bytes) << static_cast<std::uint32_t>(code);
    }
}

TEST(HexDigitValue, ReadsBothCasesAndRefusesTheRest)
{
    EXPECT_EQ(hex_digit_value('0'), 0);
    EXPECT_EQ(hex_digit_value('9'), 9);
    EXPECT_EQ(hex_digit_value('a'), 10);
    EXPECT_EQ(hex_digit_value('F'), 15);
    // Apart from the space, these are the ASCII neighbours of the digit and letter ranges, so a
    // bound that is off by one fails here.
    for (const char c : {'g', 'G', '/', ':', '@', '`', ' '})
        EXPECT_EQ(hex_digit_value(c), -1) << c;
}

TEST(TrimSpace, TrimsAsciiAndUnicodeSpaceAtBothEnds)
{
    EXPECT_EQ(trim_space("  \t a b \r\n"), "a b");
    // The spaces are U+00A0 and U+3000, of two and three bytes. The euro sign below starts with E2
    // like U+2003, so whole characters have to be compared, not lead bytes.
    EXPECT_EQ(trim_space("\xC2\xA0x\xE3\x80\x80"), "x");
    EXPECT_EQ(trim_space(" \xE2\x80\x83 "), "");
    EXPECT_EQ(trim_space("\xE2\x82\xAC"), "\xE2\x82\xAC"); // a euro sign is not space
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

TEST(DecodeUtf8, CodePointsOfEveryLengthAndU_FFFDForEachBadByte)
{
    // The second text ends in E2 82, a euro sign without its last byte, and gives one U+FFFD for
    // each of the two.
    EXPECT_EQ(decode_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), std::u32string(U"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(decode_utf8("\xFF"
                          "b\xE2\x82"),
              std::u32string(U"\uFFFDb\uFFFD\uFFFD"));
    EXPECT_EQ(decode_utf8(""), std::u32string());
}

} // namespace
} // namespace ruvo
