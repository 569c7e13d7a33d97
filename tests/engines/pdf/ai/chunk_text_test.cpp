#include "engines/pdf/ai/chunk_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

using Chunks = std::vector<std::string>;

std::size_t chars(const std::string& text)
{
    return decode_utf8(text).size();
}

TEST(ChunkText, CutsBetweenParagraphsAndDropsBlankOnes)
{
    struct Case {
        std::string text;
        std::size_t max;
        Chunks chunks;
    };
    const Case cases[] = {
        {"", 10, {}},
        {" \n\n\t\n\n\n\n  \n", 10, {}},
        {"  a\n\nb  ", 10, {"a\n\nb"}},
        // 4 + 2 + 4 + 2 > 10: each paragraph ends the chunk before it.
        {"aaaa\n\nbbbb\n\ncccc", 10, {"aaaa", "bbbb", "cccc"}},
        {"aaa\n\nbbb\n\ncccc", 12, {"aaa\n\nbbb", "cccc"}},
        // Three blank-line breaks in a row keep the extra line feeds inside the chunk.
        {"a\n\n\n\nb", 20, {"a\n\n\n\nb"}},
        // Characters, not bytes: each "é" is two bytes, so by bytes this would be cut.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         14,
         {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         13,
         {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}},
        // A paragraph too long on its own is cut at words, joined by single spaces.
        {"one two\tthree\nfour   five", 10, {"one two", "three", "four five"}},
        // A word longer than the maximum is a chunk of its own.
        {"ab abcdefghijkl cd", 5, {"ab", "abcdefghijkl", "cd"}},
        {"short\n\nabcdefghijklmnop", 8, {"short", "abcdefghijklmnop"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunk_text(c.text, c.max), c.chunks) << c.text << " / " << c.max;
}

TEST(ChunkText, ALongParagraphIsCutAtWordsIntoChunksThatFit)
{
    // 7000 characters without a blank line, the words of several lengths and separators.
    std::string paragraph;
    std::vector<std::string> words;
    for (int i = 0; chars(paragraph) < 7000; ++i) {
        words.push_back(std::string(1 + i % 11, static_cast<char>('a' + i % 26)) + "\xc3\xa9");
        paragraph += words.back() + (i % 7 == 0 ? "\n" : i % 5 == 0 ? " \t " : " ");
    }
    const Chunks chunks = chunk_text("Heading\n\n" + paragraph, 6000);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], "Heading");
    std::string rejoined;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        EXPECT_LE(chars(chunks[i]), 6000u);
        if (i > 1) rejoined += ' ';
        rejoined += chunks[i];
    }
    std::string expected;
    for (const std::string& word : words)
        expected += (expected.empty() ? "" : " ") + word;
    EXPECT_EQ(rejoined, expected);
    // The first piece of the paragraph is filled up to the limit before it is cut.
    EXPECT_GE(chars(chunks[1]), 6000u - 13);
}

} // namespace
} // namespace ruvo
