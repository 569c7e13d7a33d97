/*
 * Checks how a split choice and a page count become a list of first-to-last page groups, and how a
 * group is written as a label. Valid choices are compared with the exact groups. Refused range
 * texts go through a helper that turns the thrown error into text, so the whole message can be
 * compared.
 */
#include "engines/pdf/page_ranges.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ruvo
{
namespace
{

using Groups = std::vector<PageGroup>;

// Returns an empty string when nothing is thrown, so a text wrongly accepted fails the comparison
// with its expected message.
std::string ranges_error(const std::string& text, std::uint32_t count)
{
    try {
        split_groups(SplitRanges{text}, count);
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

TEST(SplitGroups, RangeTextOfATenPageFile)
{
    // An open end runs to the document's edge: with ten pages "7-" gives 7 to 10. Empty pieces are
    // skipped, while repeated and overlapping groups stay in the order typed.
    const std::vector<std::pair<const char*, Groups>> cases{
        {"1-3, 5, 8-z", {{1, 3}, {5, 5}, {8, 10}}},
        {"-4", {{1, 4}}},
        {"7-", {{7, 10}}},
        {"z", {{10, 10}}},
        {"Z", {{10, 10}}},
        {"z-z", {{10, 10}}},
        {"+3", {{3, 3}}},
        {",,2 , ,3-3,", {{2, 2}, {3, 3}}},
        {"2-4, 3, 2-4", {{2, 4}, {3, 3}, {2, 4}}},
        {"\u00a01 - 2\t", {{1, 2}}},
    };
    for (const auto& [text, groups] : cases)
        EXPECT_EQ(split_groups(SplitRanges{text}, 10), groups) << text;
}

TEST(SplitGroups, RangeTextErrorsQuoteTheFirstBadPiece)
{
    // Pieces are judged left to right, so "a-3, 12" reports "a". "1-2-3" is cut at its first dash,
    // leaving "2-3" as the bad end. 4294967296 is one more than 32 bits hold.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"", "enter page ranges"},
        {" , ,, ", "enter page ranges"},
        {"5-3", "\"5-3\" is outside pages 1-10"},
        {"1, 12", "\"12\" is outside pages 1-10"},
        {"0", "\"0\" is outside pages 1-10"},
        {"1-2-3", "\"2-3\" is not a page number"},
        {"a-3, 12", "\"a\" is not a page number"},
        {"99999999999", "\"99999999999\" is not a page number"},
        {"4294967296", "\"4294967296\" is not a page number"},
        {"+", "\"+\" is not a page number"},
        {"1 2", "\"1 2\" is not a page number"},
        {"\u0663", "\"\u0663\" is not a page number"},
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(ranges_error(text, 10), std::string("Invalid options: ") + error) << text;
    EXPECT_EQ(ranges_error("1", 0), "Invalid options: \"1\" is outside pages 1-0");
}

TEST(SplitGroups, EveryAndEveryN)
{
    EXPECT_EQ(split_groups(SplitEvery{}, 3), (Groups{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(split_groups(SplitEveryN{4}, 10), (Groups{{1, 4}, {5, 8}, {9, 10}}));
    EXPECT_EQ(split_groups(SplitEveryN{10}, 10), (Groups{{1, 10}}));
    EXPECT_EQ(split_groups(SplitEveryN{4294967295U}, 4294967295U), (Groups{{1, 4294967295U}}));
    // The second group starts at the largest 32-bit value, so adding the group size to that start
    // would wrap around.
    EXPECT_EQ(split_groups(SplitEveryN{4294967294U}, 4294967295U),
              (Groups{{1, 4294967294U}, {4294967295U, 4294967295U}}));
    EXPECT_TRUE(split_groups(SplitEvery{}, 0).empty());
    EXPECT_TRUE(split_groups(SplitEveryN{3}, 0).empty());
    EXPECT_THROW(split_groups(SplitEveryN{0}, 5), EngineError);
}

TEST(PageGroupLabel, OnePageHasNoDash)
{
    EXPECT_EQ(page_group_label({4, 6}), "4-6");
    EXPECT_EQ(page_group_label({7, 7}), "7");
}

} // namespace
} // namespace ruvo
