/*
 * Checks FontFace against Liberation Sans, read from a fixed system path: refusal of bytes that
 * are not a font, metrics in font units, and where drawn pixels land and are cut off. The drawing
 * tests gather the spans that rasterise hands to its callback into a map from pixel to coverage,
 * so two drawings can be compared, shifted or cropped as plain maps. The tests share no state; a
 * face is loaded anew wherever one is needed.
 */
#include "fonts/font_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

FontFace liberation_sans()
{
    // A failed open gives an empty result instead of throwing. The check turns that into an error
    // that names the remedy, before the result is dereferenced.
    auto face = FontFace::open(testing::read_file(kLiberationSans));
    if (!face) throw std::runtime_error("scripts/setup-deps installs Liberation Sans");
    return std::move(*face);
}

// Every covered pixel of a glyph, by (column, row).
std::map<std::pair<int, int>, int> coverage_of(const FontFace& face, std::uint32_t glyph, double scale, double x,
                                               double y, std::uint32_t width, std::uint32_t height)
{
    std::map<std::pair<int, int>, int> pixels;
    face.rasterise(glyph, scale, x, y, width, height, [&](const CoverageSpan& span) {
        // A span is a horizontal run of equal coverage: x 5, y 2, length 3 fills (5,2), (6,2) and
        // (7,2). A pixel reported twice would keep its last value.
        for (int k = 0; k < span.length; ++k)
            pixels[{span.x + k, span.y}] = span.coverage;
    });
    return pixels;
}

TEST(FontFace, BytesThatHoldNoFontAreRefused)
{
    const std::string font = testing::read_file(kLiberationSans);
    // The 64-byte prefix starts like a real font, with room for the 12-byte header and three table
    // entries, but the tables themselves are cut off. A check of the first bytes alone would
    // accept it.
    for (const std::string& bytes : {std::string(), std::string("not a font at all"), font.substr(0, 64)})
        EXPECT_FALSE(FontFace::open(bytes)) << bytes.size() << " bytes";
}

TEST(FontFace, GlyphsMetricsAndKerningComeInFontUnits)
{
    const FontFace face = liberation_sans();
    EXPECT_NE(face.glyph(U'A'), 0U);
    EXPECT_EQ(face.glyph(U'\u1200'), 0U) << "Liberation Sans has no Ethiopic";
    EXPECT_EQ(face.ascender(), 1854); // hhea of the 2048-unit em
    EXPECT_EQ(face.descender(), -434);
    EXPECT_EQ(face.advance(face.glyph(U'A')), 1366);
    EXPECT_EQ(face.advance(face.glyph(U' ')), 569);
    EXPECT_LT(face.kerning(face.glyph(U'A'), face.glyph(U'V')), 0) << "the classic kerned pair";
    EXPECT_EQ(face.kerning(face.glyph(U'o'), face.glyph(U'o')), 0);
}

TEST(FontFace, AnOutlineLandsRightSideUpWhereItIsPlaced)
{
    const FontFace face = liberation_sans();
    const std::uint32_t glyph = face.glyph(U'L');
    // Pixels per font unit for a 100-pixel em, so the 1409 units of height expected below come to
    // about 68.8 pixels.
    const double scale = 100.0 / 2048.0;
    const auto at = coverage_of(face, glyph, scale, 10, 100, 200, 200);
    ASSERT_FALSE(at.empty());
    // The starting values lie outside any pixel of the 200 × 200 box, so the first pixel visited
    // replaces them.
    int top = 1000, bottom = -1, left = 1000;
    std::map<int, int> row_width;
    for (const auto& [pixel, value] : at) {
        EXPECT_GT(value, 0);
        top = std::min(top, pixel.second), bottom = std::max(bottom, pixel.second);
        left = std::min(left, pixel.first);
        ++row_width[pixel.second];
    }
    // 'L' stands on the baseline (row 100 is just below it) and is about cap height tall.
    EXPECT_EQ(bottom, 99);
    EXPECT_NEAR(100 - top, 1409 * scale, 1.5);
    EXPECT_NEAR(left, 10 + 150 * scale, 2);
    // Its foot is the wide part: at the bottom, not the top, so rows are not flipped.
    EXPECT_GT(row_width[bottom - 1], 3 * row_width[top + 1]);

    // Whole-pixel moves move the coverage exactly.
    const auto moved = coverage_of(face, glyph, scale, 17, 103, 200, 200);
    // The origin went from (10, 100) to (17, 103), so each old pixel is moved by 7 columns and 3
    // rows. Comparing whole maps also catches extra or missing pixels.
    std::map<std::pair<int, int>, int> shifted;
    for (const auto& [pixel, value] : at)
        shifted[{pixel.first + 7, pixel.second + 3}] = value;
    EXPECT_EQ(moved, shifted);
}

TEST(FontFace, OnlyThePixelsInsideTheBoxAreVisited)
{
    const FontFace face = liberation_sans();
    const std::uint32_t glyph = face.glyph(U'W');
    const double scale = 400.0 / 2048.0;
    const auto whole = coverage_of(face, glyph, scale, 0, 400, 1000, 1000);
    // The same glyph seen through a 50 × 40 window 120 columns and 200 rows in.
    const auto window = coverage_of(face, glyph, scale, -120, 400 - 200, 50, 40);
    std::map<std::pair<int, int>, int> expected;
    for (const auto& [pixel, value] : whole)
        if (pixel.first >= 120 && pixel.first < 170 && pixel.second >= 200 && pixel.second < 240)
            expected[{pixel.first - 120, pixel.second - 200}] = value;
    // With no expected pixels the comparison loop would run zero times and pass without testing
    // anything.
    ASSERT_FALSE(expected.empty());
    // The rasteriser's rounding may move a coverage by one step between placements.
    for (const auto& [pixel, value] : expected) {
        // A pixel missing from the window counts as coverage 0, so one with coverage 1 in the
        // whole drawing may drop out within the tolerance.
        const auto seen = window.find(pixel);
        EXPECT_NEAR(seen == window.end() ? 0 : seen->second, value, 1) << pixel.first << ", " << pixel.second;
    }
    for (const auto& [pixel, value] : window)
        EXPECT_TRUE(pixel.first >= 0 && pixel.first < 50 && pixel.second >= 0 && pixel.second < 40);
    // Origins so far off that no part of the glyph reaches the box; the callback must not be
    // called with a covered pixel for them.
    struct Far {
        double x;
        double y;
    };
    for (const Far far : {Far{-1e6, 400}, Far{1e6, 400}, Far{0, -1e6}, Far{0, 1e7}})
        EXPECT_TRUE(coverage_of(face, glyph, scale, far.x, far.y, 50, 40).empty()) << far.x << ", " << far.y;
    EXPECT_TRUE(coverage_of(face, face.glyph(U' '), scale, 0, 400, 1000, 1000).empty()) << "a space has no outline";
}

} // namespace
} // namespace ruvo
