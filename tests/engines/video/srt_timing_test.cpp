/*
 * Checks SRT timing from the smallest piece up: reading one time, moving one line, then shifting a
 * whole text. The first two count in whole milliseconds, while shift_srt takes seconds and has to
 * round them.
 */
#include "engines/video/srt_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ruvo
{
namespace
{

TEST(SrtTiming, TimesReadAsMillisecondsWithoutRangeLimits)
{
    // Parts may run over and are summed: 90 minutes, 75 seconds and 1500 ms give 5,476,500. Digits
    // after the comma count as milliseconds, so ",4" is 4 and not 400.
    const struct {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"00:00:01,000", 1000},
        {" 01:02:03,004 ", 3'723'004},
        {"00:90:75,1500", 90 * 60'000 + 75'000 + 1500},
        {"123:00:00,000", 123 * 3'600'000LL},
        {"00:00:-05,000", -5000},
        {"-01:00:00,000", -3'600'000},
        {"+1:2:3,4", 3'723'004},
        {"00:00:01.000", std::nullopt},
        {"00:01,000", std::nullopt},
        {"00:00:00:01,000", std::nullopt},
        {"00:0a:01,000", std::nullopt},
        {"00:00:01,", std::nullopt},
        {"00:00:01,000 X", std::nullopt},
        {"99999999999999999999:00:00,000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_srt_time(c.text), c.ms) << c.text;
}

TEST(SrtTiming, TimingLinesMoveAndEverythingElseStays)
{
    // Results below zero become zero: 1000 - 2000 gives 00:00:00,000. At the other end they stop
    // at the largest 64-bit count, 9223372036854775807 ms. Text after the end time leaves the line
    // unmoved.
    const struct {
        const char* line;
        std::int64_t offset;
        const char* moved;
    } cases[] = {
        {"00:00:01,000 --> 00:00:03,250", 12'500, "00:00:13,500 --> 00:00:15,750"},
        {"00:00:01,000 --> 00:00:03,250", -2'000, "00:00:00,000 --> 00:00:01,250"},
        {"00:00:-05,000 --> 00:00:01,000", 0, "00:00:00,000 --> 00:00:01,000"},
        {"99:59:59,999 --> 100:00:00,001", 3'600'000, "100:59:59,999 --> 101:00:00,001"},
        {"00:00:01,000 --> 00:00:02,000 X1:10 X2:50", 5000, "00:00:01,000 --> 00:00:02,000 X1:10 X2:50"},
        {"Talk --> Listen", 5000, "Talk --> Listen"},
        {"12", 5000, "12"},
        {"00:00:00,000 --> 9223372036854:00:00,000", 1, "00:00:00,001 --> 2562047788015:12:55,807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retime_srt_line(c.line, c.offset), c.moved) << c.line;
}

TEST(SrtTiming, ShiftingKeepsTheCuesAndDropsTheLastLineEnd)
{
    // Mixed line ends come out as plain newlines, while the space before "Hello" stays.
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:03,250\r\n Hello there\r\n\r\n"
                            "2\n00:00:04,000 --> 00:00:05,000\n-->\n";
    EXPECT_EQ(shift_srt(srt, 12.5), "1\n00:00:13,500 --> 00:00:15,750\n Hello there\n\n"
                                    "2\n00:00:16,500 --> 00:00:17,500\n-->");
    // 0.4 ms rounds to no shift, and 0.5 ms to a whole one.
    EXPECT_EQ(shift_srt("00:00:01,000 --> 00:00:02,000", 0.0004), "00:00:01,000 --> 00:00:02,000");
    EXPECT_EQ(shift_srt("00:00:01,000 --> 00:00:02,000", 0.0005), "00:00:01,001 --> 00:00:02,001");
    // NaN shifts nothing, while infinity takes both times to the largest count.
    EXPECT_EQ(shift_srt("00:00:01,000 --> 00:00:02,000", std::nan("")), "00:00:01,000 --> 00:00:02,000");
    EXPECT_EQ(shift_srt("00:00:01,000 --> 00:00:02,000", std::numeric_limits<double>::infinity()),
              "2562047788015:12:55,807 --> 2562047788015:12:55,807");
    EXPECT_EQ(shift_srt("", 3), "");
}

} // namespace
} // namespace ruvo
