/*
 * Feeds a bracket counter, and the parser that shares its limit, text of chosen depth. The counter
 * is tried on a table of short texts, then the parser right at its limit, one level past it and
 * far past it. Too much depth has to be refused before parsing, while malformed text within the
 * limit comes back as a discarded value instead of an error.
 */
#include "core/outside_json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

// Alternates objects and arrays with an object outermost: depth 3 gives {"a":[{"a":1}]}. The
// closing loop runs backwards so that each closer matches the opener of the same index.
std::string nested(std::size_t depth, std::string_view inner = "1")
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += i % 2 == 0 ? "{\"a\":" : "[";
    text += inner;
    for (std::size_t i = depth; i > 0; --i)
        text += (i - 1) % 2 == 0 ? "}" : "]";
    return text;
}

TEST(OutsideJson, CountsOnlyTheBracketsOutsideStrings)
{
    struct Case {
        std::string text;
        // The deepest nesting still allowed: [[1],[2],{"a":[3]}] reaches 3, which limit 3 accepts
        // and limit 2 does not.
        std::size_t limit;
        bool deeper;
    };
    const Case cases[] = {
        {"1", 0, false},
        {"[]", 0, true},
        {"[[1],[2],{\"a\":[3]}]", 3, false},
        {"[[1],[2],{\"a\":[3]}]", 2, true},
        {R"(["[[[[", "{{{{"])", 1, false},
        {R"(["\"[[[[", "\\", {"k\"{{": 1}])", 2, false},
        {R"(["\"[[[[", "\\", {"k\"{{": [1]}])", 2, true},
        // Not JSON, and still counted without recursion: the parser refuses it later.
        {"]]]]][[", 2, false},
        {"[[[\"unterminated", 2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_nested_deeper_than(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
}

TEST(OutsideJson, ParsesUpToTheLimitAndRefusesDeeperBeforeParsing)
{
    const auto deepest = parse_outside_json(nested(max_json_depth));
    EXPECT_TRUE(deepest.is_object());
    EXPECT_EQ(deepest.dump(), nested(max_json_depth));

    const std::string refusal = "JSON nested deeper than 64 levels is refused";
    EXPECT_EQ(testing::error_text([] { parse_outside_json(nested(max_json_depth + 1)); }), refusal);
    // Deep enough to overflow the stack of whoever copied or wrote it.
    EXPECT_EQ(testing::error_text([] { parse_outside_json(std::string(100'000, '[')); }), refusal);
    EXPECT_EQ(testing::error_text([] { parse_outside_json(nested(100'000)); }), refusal);

    EXPECT_TRUE(parse_outside_json("{\"cmd\": ").is_discarded());
    EXPECT_TRUE(parse_outside_json("not json").is_discarded());
}

} // namespace
} // namespace ruvo
