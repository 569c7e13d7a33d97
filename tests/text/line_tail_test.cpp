/*
 * Feeds chunks to a LineTail, calls finish after the last one, and checks which lines were kept or
 * passed to the callback.
 */
#include "text/line_tail.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(LineTail, KeepsTheLastLinesOldestFirst)
{
    LineTail tail(30);
    for (int i = 1; i <= 100; ++i)
        tail.feed("line " + std::to_string(i) + "\r\n");
    tail.finish();
    const auto lines = tail.lines();
    // Of 100 lines a tail of 30 keeps 71 to 100, without their "\r\n".
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "line 71");
    EXPECT_EQ(lines.back(), "line 100");
}

TEST(LineTail, JoinsLinesSplitAcrossChunksAndKeepsAnUnterminatedLast)
{
    std::vector<std::string> seen;
    LineTail tail(10, [&](std::string_view line) { seen.emplace_back(line); });
    tail.feed("hel");
    tail.feed("lo\nwor");
    tail.feed("ld");
    // "world" has no newline, so it becomes a line only when the input is finished.
    tail.finish();
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(tail.lines(), seen);
}

TEST(LineTail, BoundsLongLinesAndReplacesBadBytes)
{
    LineTail tail(2);
    // This 1 MiB line is cut to max_line_bytes but still counts as one line.
    tail.feed(std::string(1 << 20, 'x'));
    tail.feed("\n\xFF\xFE\n");
    tail.finish();
    const auto lines = tail.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), LineTail::max_line_bytes);
    EXPECT_EQ(lines[1], "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace ruvo
