/*
 * Checks the search for words that a hyphen at a line's end has split, which a plain search of the
 * page text would not find, and a count of matches in ordinary text. The page helper builds the
 * characters by hand, with their marks for generated ones and for hyphens, so no PDF is needed.
 * Terms are passed through folded_term before either search, which makes letter case irrelevant.
 */
#include "engines/pdf/redact/split_words.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

// The page text as PDFium gives it: `generated` marks the characters it added, `^`
// stands for the U+0002 it writes in place of a hyphen it took for a line-end one.
std::vector<LayerChar> page(const std::u32string& text, const std::u32string& generated = {})
{
    std::vector<LayerChar> chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool marked = text[i] == U'^';
        // A generated string shorter than the text leaves the remaining characters unmarked.
        chars.push_back({marked ? char32_t{2} : text[i], i < generated.size() && generated[i] == U'g', marked});
    }
    return chars;
}

TEST(MatchesAcrossHyphens, FindOnlyTheWordsALineEndHyphenSplits)
{
    struct Case {
        const char* name;
        std::vector<LayerChar> chars;
        const char* term;
        std::vector<LayerRange> expected;
    };
    // A range is a start and a length that counts the hyphen and the line break: SECRET^WORD after
    // 16 characters is {16, 11}, and SECRET-, two break characters and WORD make 13.
    const Case cases[] = {
        {"marked hyphen", page(U"SECRET WORD and SECRET^WORD split"), "SECRETWORD", {{16, 11}}},
        {"any letter case", page(U"Secret^word"), "sECRETwORD", {{0, 11}}},
        {"beyond ASCII", page(U"\u00C4RGER und \u00C4R^GER"), "\u00e4rger", {{10, 6}}},
        {"plain hyphen before the added line break", page(U"SECRET-\r\nWORD", U"       gg"), "secretword", {{0, 13}}},
        {"whole words are the engine's to find", page(U"SECRETWORD and SE^CRET"), "secretword", {}},
        {"a hyphen inside a line joins nothing", page(U"SECRET-WORD"), "secretword", {}},
        {"a line break of the text's own", page(U"SECRET-\r\nWORD"), "secretword", {}},
        {"two in a row", page(U"SEC^RET SECRET^WORD SECRETW^ORD"), "secretword", {{8, 11}, {20, 11}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches_across_hyphens(c.chars, folded_term(c.term)), c.expected) << c.name;
}

TEST(CountMatches, IgnoresCaseAndDoesNotOverlap)
{
    EXPECT_EQ(count_matches("SECRETWORD note, secretword again", folded_term("SecretWord")), 2U);
    // Each match is used up before the search goes on, so "aaaa" holds "aa" at 0 and 2 but not at
    // 1.
    EXPECT_EQ(count_matches("aaaa", folded_term("aa")), 2U);
    EXPECT_EQ(count_matches("nothing here", folded_term("secret")), 0U);
}

} // namespace
} // namespace ruvo
