#include "text/utf8.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(ValidUtf8, ReplacesEachBadByteAndKeepsGoodText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                           // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(valid_utf8(in), out);
}

TEST(TrimSpace, TrimsAsciiAndUnicodeSpaceAtBothEnds)
{
    EXPECT_EQ(trim_space("  \t a b \r\n"), "a b");
    EXPECT_EQ(trim_space("\xC2\xA0x\xE3\x80\x80"), "x");
    EXPECT_EQ(trim_space(" \xE2\x80\x83 "), "");
    EXPECT_EQ(trim_space("\xE2\x82\xAC"), "\xE2\x82\xAC");  // a euro sign is not space
}

}  // namespace
}  // namespace ruvo
