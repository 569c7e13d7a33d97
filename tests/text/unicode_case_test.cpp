#include "text/unicode_case.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(UnicodeLower, LowersEveryScriptWhateverTheProcessLocale)
{
    const struct {
        std::string_view text;
        std::string_view lowered;
    } cases[] = {
        {"REPORT.DOCX", "report.docx"},
        {"\xC3\x89T\xC3\x89.MD", "\xC3\xA9t\xC3\xA9.md"},                   // ÉTÉ.MD -> été.md
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                           // ΣΑ -> σα
        {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},           // ПРИ -> при
        {"\xC4\xB0", "i\xCC\x87"},                                          // İ -> i + combining dot
        {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\xF0\x9F\x98\x80 \xE2\x82\xAC"}, // 😀 € unchanged
        {"A\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b"},                    // not UTF-8 -> U+FFFD
        {"\xC3", "\xEF\xBF\xBD"}, // cut-off sequence
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode_lower(c.text), c.lowered) << c.text;
}

} // namespace
} // namespace ruvo
