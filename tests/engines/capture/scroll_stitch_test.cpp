#include "engines/capture/scroll_stitch.h"

#include <gtest/gtest.h>

#include "engines/capture/synthetic_page.h"

namespace ruvo
{
namespace
{

using testing::is_page_top;
using testing::page_window;

// Feeds the stitcher grabs of a page that scrolls `per_step` rows at each step and
// stops at its end; answers how many grabs it took before it asked to stop.
std::uint32_t stitch_page(ScrollStitcher& stitcher, std::uint32_t width, std::uint32_t height, std::uint32_t per_step,
                          std::uint32_t page_height, std::uint32_t max_grabs = 1000)
{
    for (std::uint32_t grab = 1; grab <= max_grabs; ++grab) {
        if (!stitcher.add(page_window(width, height, grab * per_step, page_height))) return grab;
    }
    return 0;
}

TEST(RowFingerprint, AnEmptyRowIsTheStartValueAndTheThreeLowBitsDoNotCount)
{
    Picture empty;
    empty.width = 0;
    empty.height = 1;
    empty.samples = Samples<std::uint8_t>{};
    EXPECT_EQ(row_fingerprint(empty, 0), 0x14650fb0739d0383u);

    // Row 0 and 1 differ only in the low three bits of each channel (alpha aside);
    // row 2 differs from row 0 in the fourth bit of one pixel's green.
    for (const std::uint32_t width : {5u, 200u}) {
        Picture rows = page_window(width, 3, 700);
        for (const std::uint32_t copy : {1u, 2u})
            std::ranges::copy(rows.row<std::uint8_t>(0), rows.row<std::uint8_t>(copy).begin());
        auto noisy = rows.row<std::uint8_t>(1);
        for (std::size_t i = 0; i < noisy.size(); ++i)
            noisy[i] = i % 4 == 3 ? std::uint8_t{0} : static_cast<std::uint8_t>(noisy[i] | ((i * 5) & 7));
        rows.row<std::uint8_t>(2)[1] ^= 8;
        EXPECT_EQ(row_fingerprint(rows, 0), row_fingerprint(rows, 1)) << width;
        EXPECT_NE(row_fingerprint(rows, 0), row_fingerprint(rows, 2)) << width;
        EXPECT_NE(row_fingerprint(rows, 0), row_fingerprint(page_window(width, 1, 701), 0)) << width;
    }
}

// The worked example: 57 rows per step under a 600-row area (band 80 from row 460,
// found at row 403 of the next grab).
TEST(ScrollShift, ContentMovingFiftySevenRowsUnderASixHundredRowArea)
{
    const auto before = row_fingerprints(page_window(16, 600, 0), 600);
    EXPECT_EQ(find_scroll_shift(before, row_fingerprints(page_window(16, 600, 57), 600)), 57u);
    EXPECT_EQ(find_scroll_shift(before, before), 0u);
    // The band may move up as far as its own start, not further.
    EXPECT_EQ(find_scroll_shift(before, row_fingerprints(page_window(16, 600, 460), 600)), 460u);
    EXPECT_EQ(find_scroll_shift(before, row_fingerprints(page_window(16, 600, 461), 600)), std::nullopt);

    ScrollStitcher stitcher(page_window(16, 600, 0));
    for (std::uint32_t step = 1; step <= 5; ++step) {
        ASSERT_TRUE(stitcher.add(page_window(16, 600, step * 57)));
        EXPECT_EQ(stitcher.stitched().height, 600 + step * 57);
    }
    EXPECT_TRUE(is_page_top(stitcher.stitched()));
}

// A page that ends: the rows scrolled in are appended until it stops moving, and two
// still steps in a row end the capture with the whole page.
TEST(ScrollStitcher, APageIsStitchedToItsEndThenTwoStillStepsStop)
{
    ScrollStitcher stitcher(page_window(40, 300, 0, 1000));
    EXPECT_EQ(stitch_page(stitcher, 40, 300, 120, 1000), 8u); // 6 moving steps, 2 still
    EXPECT_EQ(stitcher.steps(), 8u);
    EXPECT_EQ(stitcher.stitched().height, 1000u);
    EXPECT_TRUE(is_page_top(stitcher.stitched()));
}

TEST(ScrollStitcher, ContentThatDoesNotScrollKeepsTheFirstGrabAfterTwoStillSteps)
{
    ScrollStitcher stitcher(page_window(20, 100, 0));
    EXPECT_TRUE(stitcher.add(page_window(20, 100, 0)));
    EXPECT_FALSE(stitcher.add(page_window(20, 100, 0)));
    EXPECT_EQ(stitcher.steps(), 2u);
    EXPECT_EQ(stitcher.stitched().height, 100u);
    EXPECT_TRUE(is_page_top(stitcher.stitched()));

    // A still step between moving ones is forgiven.
    ScrollStitcher slow(page_window(20, 100, 0));
    EXPECT_TRUE(slow.add(page_window(20, 100, 0)));
    EXPECT_TRUE(slow.add(page_window(20, 100, 10)));
    EXPECT_TRUE(slow.add(page_window(20, 100, 10)));
    EXPECT_TRUE(slow.add(page_window(20, 100, 20)));
    EXPECT_EQ(slow.stitched().height, 120u);
}

TEST(ScrollStitcher, AnAreaUnderFortyRowsOrOfAnotherWidthStopsBeforeComparing)
{
    ScrollStitcher short_area(page_window(20, 30, 0));
    EXPECT_FALSE(short_area.add(page_window(20, 30, 10)));
    EXPECT_EQ(short_area.steps(), 0u);
    EXPECT_EQ(short_area.stitched().height, 30u);

    ScrollStitcher narrowed(page_window(20, 100, 0));
    EXPECT_FALSE(narrowed.add(page_window(19, 100, 10)));
    EXPECT_EQ(narrowed.steps(), 0u);
}

// What cannot be matched ends the capture with what was stitched before it.
TEST(ScrollStitcher, AFlatBandOrAJumpPastTheBandStopsKeepingWhatWasStitched)
{
    // For 600 rows the band is rows 460 .. 539: one flat colour there.
    const auto with_flat_band = [](std::uint32_t offset) {
        Picture grab = page_window(16, 600, offset);
        for (std::uint32_t y = 460; y < 540; ++y)
            std::ranges::fill(grab.row<std::uint8_t>(y), std::uint8_t{255});
        return grab;
    };
    ScrollStitcher flat(page_window(16, 600, 0));
    ASSERT_TRUE(flat.add(page_window(16, 600, 57)));
    // Matched above the flat rows: 100 rows more.
    ASSERT_TRUE(flat.add(with_flat_band(157)));
    EXPECT_FALSE(flat.add(with_flat_band(214)));
    EXPECT_EQ(flat.stitched().height, 757u);
    EXPECT_EQ(flat.steps(), 3u);

    ScrollStitcher jump(page_window(16, 600, 0));
    ASSERT_TRUE(jump.add(page_window(16, 600, 57)));
    EXPECT_FALSE(jump.add(page_window(16, 600, 57 + 500)));
    EXPECT_EQ(jump.stitched().height, 657u);
    EXPECT_TRUE(is_page_top(jump.stitched()));
}

TEST(ScrollStitcher, AVeryLongPageStopsPastNineteenThousandNineHundredAndNinetyNineRows)
{
    // 1000 rows, 800 per step: the 24th step takes the picture to 20,200 rows.
    ScrollStitcher stitcher(page_window(8, 1000, 0));
    EXPECT_EQ(stitch_page(stitcher, 8, 1000, 800, UINT32_MAX), 24u);
    EXPECT_EQ(stitcher.stitched().height, 20'200u);
    EXPECT_TRUE(is_page_top(stitcher.stitched()));
}

TEST(ScrollStitcher, SixtyStepsAreTheMost)
{
    ScrollStitcher stitcher(page_window(8, 100, 0));
    EXPECT_EQ(stitch_page(stitcher, 8, 100, 10, UINT32_MAX), 60u);
    EXPECT_EQ(stitcher.steps(), 60u);
    EXPECT_EQ(stitcher.stitched().height, 700u);
    EXPECT_TRUE(is_page_top(stitcher.stitched()));
}

} // namespace
} // namespace ruvo
