/*
 * Checks the limits on the amount of text handed to the AI, with rows on both sides of each limit:
 * at least 20 characters once the ends are trimmed, and at most 600,000 with the ends included.
 */
#include "engines/pdf/ai/text_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_text.h"

namespace ruvo
{
namespace
{

using testing::error_text;

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(CheckAiText, RefusesTooLittleAndTooMuchText)
{
    const std::string too_little = "Unsupported or damaged file: there is (almost) no text to work with. A scanned PDF "
                                   "needs Make searchable (OCR) first.";
    const std::string too_long =
        "Unsupported or damaged file: this document is too long for the on-device AI (up to about 300 pages)";
    // Two bytes but one character: 19 copies make 38 bytes and are still too few.
    const std::string e = "\xc3\xa9";
    // An empty refusal means the text is accepted. The last row would trim to 21 characters, yet
    // its full 600,001 are too many.
    const std::pair<std::string, std::string> cases[] = {
        {"", too_little},
        {" \n\t\n  ", too_little},
        {"\n  " + repeat("a", 19) + " \n\n", too_little},
        {"\n  " + repeat("a", 20) + " \n\n", ""},
        // Inner white space counts; only the ends are trimmed.
        {"  " + repeat("a ", 9) + "a  ", too_little},
        {"  " + repeat("a ", 10) + "a  ", ""},
        {repeat(e, 19), too_little},
        {repeat(e, 20), ""},
        {repeat("a", 600'000), ""},
        {repeat("a", 600'001), too_long},
        // 1.2 million bytes, 600,000 characters.
        {repeat(e, 600'000), ""},
        {repeat(" ", 599'980) + repeat("a", 21), too_long},
    };
    // Only the first 40 bytes are printed on failure, as some texts run to over a million.
    for (const auto& [text, refusal] : cases)
        EXPECT_EQ(error_text([&] { check_ai_text(text); }), refusal) << text.substr(0, 40) << " / " << text.size();
}

} // namespace
} // namespace ruvo
