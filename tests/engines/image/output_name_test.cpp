/*
 * Feeds rename patterns, picture counts, places and input paths through image_output_name and
 * compares the whole stem that comes back, then checks the name a combined PDF without pictures
 * gets.
 */
#include "engines/image/output_name.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

ImageOptions with_pattern(std::optional<std::string> rename)
{
    ImageOptions options;
    options.rename = std::move(rename);
    return options;
}

TEST(ImageOutputName, FollowsThePatternSteps)
{
    struct Case {
        std::optional<std::string> pattern;
        std::size_t count;
        std::size_t index;
        std::string input;
        std::string expected;
    };
    // {n} is index + 1, padded with zeros to the digits of count: index 6 of 100 gives 007. A
    // character not allowed in a name becomes one underscore, even the two-byte control C2 85,
    // while a no-break space inside the name stays. Wide Unicode spaces are trimmed from the ends
    // too, and a pattern that trims to nothing gives the input's stem.
    const Case cases[] = {
        {std::nullopt, 1, 0, "/in/holiday.jpg", "holiday"},
        {std::nullopt, 1, 0, "/in/archive.tar.gz", "archive.tar"},
        {"{name}-{n}", 12, 0, "/in/holiday.jpg", "holiday-01"},
        {"{name}-{n}", 12, 11, "/in/holiday.jpg", "holiday-12"},
        {"{n}/{n}", 3, 2, "/in/a.png", "3_3"},
        {"{n}", 100, 6, "/in/a.png", "007"},
        {"{name}{name}", 1, 0, "/in/ab.png", "abab"},
        // {name} is filled in first, so a "{n}" inside the input's own name is numbered too.
        {"x-{name}", 10, 3, "/in/shot{n}.png", "x-shot04"},
        {"a:b*c", 1, 0, "/in/p.png", "a_b_c"},
        {"<>:\"/\\|?*", 1, 0, "/in/p.png", "_________"},
        {"tab\there\x7F", 1, 0, "/in/p.png", "tab_here_"},
        {"c1\xC2\x85x\xC2\xA0y", 1, 0, "/in/p.png", "c1_x\xC2\xA0y"},
        {"  {name}..  ", 1, 0, "/in/holiday.jpg", "holiday"},
        {"\xE2\x80\x83{name} v2.\xE3\x80\x80", 1, 0, "/in/photo.png", "photo v2"},
        {"   ", 1, 0, "/in/holiday.jpg", "holiday"},
        {" . . ", 1, 0, "/in/holiday.jpg", "holiday"},
        {"...", 1, 0, "/in/holiday.jpg", "holiday"},
        {"café-{n}", 2, 1, "/in/x.png", "café-2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_output_name(with_pattern(c.pattern), c.count, c.index, c.input), c.expected)
            << c.pattern.value_or("(none)") << " " << c.input;
    }
}

TEST(ImageOutputName, ACombinedPdfOfNoPicturesIsCalledImages)
{
    EXPECT_EQ(combined_pdf_default_name(), "images");
}

} // namespace
} // namespace ruvo
