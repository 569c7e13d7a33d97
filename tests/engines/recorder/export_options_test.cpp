/*
 * Turns JSON into export options and checks which values are accepted, which defaults fill the
 * gaps and which message a refusal gives. Small builders make documents that are valid except for
 * the detail under test, and tables pair each document with its expected message, an empty one
 * meaning that it is accepted. Two kinds of refusal are covered: the reader's, for a wrong type or
 * shape, and the rules', for values out of range. When several rules are broken, the order of the
 * checks decides the message, so reordering them changes results here.
 */
#include "engines/recorder/export_options.h"

#include <gtest/gtest.h>

#include <string>

#include "support/options_cases.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::expect_options_cases;
using testing::options_error;

constexpr const char* kNoPart = "keep at least one part of the recording";
constexpr const char* kCardText = "a title card needs 1-200 characters on up to 4 lines";
constexpr const char* kCardLength = "a title card lasts 1-10 seconds";
constexpr const char* kBadPart = "a timeline part is invalid";

// Gives only the bounds, so speed and muting come from the parser's defaults.
json part(double start, double end)
{
    return {{"start", start}, {"end", end}};
}

json with_parts(json parts)
{
    return {{"segments", std::move(parts)}};
}

// The single 5 s part is valid, so a refusal can come only from the card.
json with_intro(json card)
{
    return {{"segments", {part(0, 5)}}, {"intro", std::move(card)}};
}

// Repeats a whole piece rather than one char, so that a character of several bytes can be repeated
// too.
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ExportOptions, OnlyOnePartTakesEveryDefault)
{
    const ExportOptions options = parse_export_options(with_parts({part(0, 5)}));
    ASSERT_EQ(options.segments.size(), 1U);
    EXPECT_EQ(options.segments[0].start, 0);
    EXPECT_EQ(options.segments[0].end, 5);
    EXPECT_EQ(options.segments[0].speed, 1);
    EXPECT_FALSE(options.segments[0].muted);
    EXPECT_EQ(options.quality, QualityLevel::Medium);
    EXPECT_FALSE(options.intro);
    EXPECT_FALSE(options.outro);
}

// A record may be an object or an array of its fields by position, and the two forms mix at each
// level. Fields missing at the end take their defaults: the intro given as ["Hi"] lasts 3 s.
TEST(ExportOptions, RecordsMayBeArraysOfTheirFieldsInOrder)
{
    const ExportOptions options = parse_export_options(json::array(
        {json::array({json::array({1, 3, 1.5, true})}), "low", json::array({"Hi"}), json::array({"Bye", 2})}));
    ASSERT_EQ(options.segments.size(), 1U);
    EXPECT_EQ(options.segments[0].speed, 1.5);
    EXPECT_TRUE(options.segments[0].muted);
    EXPECT_EQ(options.quality, QualityLevel::Low);
    ASSERT_TRUE(options.intro && options.outro);
    EXPECT_EQ(options.intro->seconds, 3);
    EXPECT_EQ(options.outro->text, "Bye");
    EXPECT_EQ(options.outro->seconds, 2);
}

TEST(ExportOptions, ValidationRulesAndTheirOrder)
{
    // 600 bytes but 200 characters, so it passes only if the limit counts characters.
    const std::string two_hundred_ethiopic = repeated("\xE1\x88\x80", 200); // U+1200, three bytes each
    // The length is compared as computed: 0.15 - 0.1 comes out just below 0.05 and is refused,
    // while 1.05 - 1 comes out just above and passes. Lines are counted before trimming, so four
    // line feeds ahead of one word make five lines and are refused. A text of nothing but white
    // space counts as empty, and its message wins over that of the 50 s length, so the text is
    // checked first.
    expect_options_cases(
        parse_export_options,
        {
            {with_parts(json::array()), kNoPart},
            // Part bounds: no tolerance in the length's floating-point difference.
            {with_parts({part(0, 0.05)}), ""},
            {with_parts({part(0, 0.049)}), kBadPart},
            {with_parts({part(0.1, 0.15)}), kBadPart},
            {with_parts({part(1, 1.05)}), ""},
            {with_parts({part(-0.5, 3)}), kBadPart},
            {with_parts({{{"start", 0}, {"end", 2}, {"speed", 0.5}}}), ""},
            {with_parts({{{"start", 0}, {"end", 2}, {"speed", 2}}}), ""},
            {with_parts({{{"start", 0}, {"end", 2}, {"speed", 0.49}}}), kBadPart},
            {with_parts({{{"start", 0}, {"end", 2}, {"speed", 2.01}}}), kBadPart},
            // Order, overlaps and parts past the end are the export's business.
            {with_parts({part(10, 20), part(0, 15), part(5000, 6000)}), ""},
            // Card texts: characters, not bytes; lines as the cuts at line feeds make them.
            {with_intro({{"text", repeated("a", 200)}}), ""},
            {with_intro({{"text", repeated("a", 201)}}), kCardText},
            {with_intro({{"text", two_hundred_ethiopic}}), ""},
            {with_intro({{"text", "a\nb\nc\nd\n"}}), ""},
            {with_intro({{"text", "a\n\nb\nc\nd"}}), kCardText},
            {with_intro({{"text", "a\r\nb\r\nc\r\nd"}}), ""},
            {with_intro({{"text", "\n\n\n\nword"}}), kCardText},
            {with_intro({{"text", " \n\t\u3000 "}, {"seconds", 50}}), kCardText},
            {with_intro({{"text", "Hi"}, {"seconds", 1}}), ""},
            {with_intro({{"text", "Hi"}, {"seconds", 10}}), ""},
            {with_intro({{"text", "Hi"}, {"seconds", 0.5}}), kCardLength},
            {with_intro({{"text", "Hi"}, {"seconds", 10.5}}), kCardLength},
            // The first broken rule decides: intro before outro, cards before parts.
            {{{"segments", {part(0, 0.01)}}, {"intro", {{"text", ""}}}, {"outro", {{"text", "x"}, {"seconds", 0}}}},
             kCardText},
            {{{"segments", {part(0, 0.01)}}, {"outro", {{"text", "x"}, {"seconds", 0}}}}, kCardLength},
        });
}

// Null stands for an absent card only. For a field with a default, such as quality, speed or
// muted, null is refused instead of taking the default.
TEST(ExportOptions, NullMeansNoCardAndNothingElse)
{
    // The unknown fields "colour" and "extra" are ignored, not refused.
    expect_options_cases(
        parse_export_options,
        {
            {{{"segments", {part(0, 5)}}, {"intro", nullptr}, {"outro", nullptr}, {"colour", "red"}}, ""},
            {{{"segments", {{{"start", 0}, {"end", 5}, {"extra", true}}}}}, ""},
            {{{"segments", {part(0, 5)}}, {"quality", nullptr}}, "invalid type: null, expected enum QualityLevel"},
            {{{"segments", {part(0, 5)}}, {"quality", "best"}},
             "unknown variant `best`, expected one of `high`, `medium`, `low`"},
            {{{"segments", nullptr}}, "invalid type: null, expected a sequence"},
            {{{"segments", {{{"start", 0}, {"end", 5}, {"speed", nullptr}}}}}, "invalid type: null, expected f64"},
            {{{"segments", {{{"start", 0}, {"end", 5}, {"muted", nullptr}}}}},
             "invalid type: null, expected a boolean"},
            {with_intro({{"text", nullptr}}), "invalid type: null, expected a string"},
            {with_intro({{"text", "Hi"}, {"seconds", nullptr}}), "invalid type: null, expected f64"},
        });
}

// These documents fail on their shape: wrong types, missing required fields, and arrays with too
// few or too many items. A number written as a string is not converted.
TEST(ExportOptions, ReaderRefusalsNameTheFault)
{
    const std::vector<json> refused{
        json(3),
        json::object(),
        json::array(),
        json::array({json::array(), "high", nullptr, nullptr, "extra"}),
        with_parts({json::array({1})}),
        with_parts({json::array({1, 2, 1, false, 9})}),
        with_parts({{{"start", "0"}, {"end", 5}}}),
        with_parts({{{"end", 5}}}),
        with_intro(json::array()),
        with_intro({{"seconds", 3}}),
    };
    // Only the presence of a message is required here; the document is printed to show which one
    // got through.
    for (const json& options : refused)
        EXPECT_NE(options_error(parse_export_options, options), "") << options.dump();
    // The wording is pinned for one case: a prefix, then the field's name in backquotes.
    EXPECT_EQ(options_error(parse_export_options, with_parts({{{"end", 5}}})),
              "Invalid options: missing field `start`");
}

// A line feed at the very end closes the last line and does not open another, so "a\n" is one line
// and "\n\n" is two. An empty text still counts as one.
TEST(ExportOptions, LinesAreCountedAtLineFeeds)
{
    const struct {
        std::string text;
        std::size_t lines;
    } cases[] = {{"", 1}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\r\nb\r\n", 2}, {"\n", 1}, {"\n\n", 2}, {"a\n\nb", 3}};
    // Dumping the text as JSON shows its line feeds as escapes, which keeps the failure message
    // readable.
    for (const auto& c : cases)
        EXPECT_EQ(card_line_count(c.text), c.lines) << json(c.text).dump();
}

} // namespace
} // namespace ruvo
