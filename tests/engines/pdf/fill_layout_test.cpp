/*
 * Checks the arithmetic that turns boxes given as fractions of a page into PDF points, without
 * opening a PDF. Fractions count from the top-left corner and points from the bottom-left, so a y
 * of 0.25 on an 800-point page becomes 800 - 200 = 600. Pictures, text lines and shapes are each
 * tried with sizes that can be worked out by hand, along with zero sizes and blank lines.
 */
#include "engines/pdf/forms/fill_layout.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

using pdfium::PageBox;

TEST(FillLayout, APictureKeepsItsAspectWithItsTopLeftCornerAtThePlace)
{
    const ImageBox box{1, "p.png", 0.5F, 0.25F, 0.5F};
    // 200 × 100 pixels at half the width of a 600 × 800 page: 300 × 150 points, its
    // top-left corner at (300, 800 - 200).
    EXPECT_EQ(fill_layout::picture_place(box, 600, 800, 200, 100), (PageBox{300, 450, 600, 600}));
    // A picture without width cannot divide by zero.
    const PageBox empty = fill_layout::picture_place(box, 600, 800, 0, 10);
    // The box is 300 points wide, so a height of 3000 means 300 * 10 / 1: a pixel width of 0
    // counts as 1.
    EXPECT_FLOAT_EQ(empty.top - empty.bottom, 3000);
}

TEST(FillLayout, TextLinesStartBelowTheTopAndBlankLinesKeepTheirSlot)
{
    // The second line holds only a space and an ideographic space, and counts as blank. The first
    // break is a carriage return with a line feed, and counts once.
    const TextBox box{1, 0.1F, 0.25F, "A\r\n \u3000\nB\n", 10, "#000"};
    const auto lines = fill_layout::text_lines(box, 600, 800);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, "A");
    EXPECT_FLOAT_EQ(lines[0].origin.x, 60);
    // The first baseline lies 0.8 of the font size below the top of the box, here 8 points for
    // size 10.
    EXPECT_FLOAT_EQ(lines[0].origin.y, 800 - 200 - 8);
    EXPECT_EQ(lines[1].text, "B");
    // Lines are 1.25 font sizes apart, 12.5 points here, so two slots make 25. The blank line is
    // not returned but still moves B down.
    EXPECT_FLOAT_EQ(lines[1].origin.y, 800 - 200 - 8 - 25); // line 2, not line 1
}

TEST(FillLayout, TextKeepsItsSpacesAndAFinalBreakAddsNoLine)
{
    const TextBox box{1, 0, 0, "  padded  \n", 12, "#000"};
    const auto lines = fill_layout::text_lines(box, 100, 100);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].text, "  padded  ");
}

TEST(FillLayout, ShapesAreBoxedInPointsWhateverTheirSize)
{
    const ShapeBox shape{.kind = ShapeKind::Rect, .x = 0.2F, .y = 0.5F, .w = 0, .h = 0.25F};
    const PageBox box = fill_layout::shape_box(shape, 600, 800);
    EXPECT_FLOAT_EQ(box.left, 120);
    EXPECT_FLOAT_EQ(box.right, 120); // zero width stays zero width
    EXPECT_FLOAT_EQ(box.bottom, 200);
    EXPECT_FLOAT_EQ(box.top, 400);

    const auto rect = fill_layout::shape_outline(shape, 600, 800);
    EXPECT_TRUE(rect.closed);
    EXPECT_EQ(rect.start, (pdfium::PathPoint{120, 200}));
    // Three segments are enough for four sides, since closing the path draws the last one back to
    // the start.
    ASSERT_EQ(rect.segments.size(), 3U);
    EXPECT_EQ(rect.segments[0].end, (pdfium::PathPoint{120, 400}));
}

TEST(FillLayout, ALineRunsFromTheTopLeftToTheBottomRightAsPlaced)
{
    const ShapeBox shape{.kind = ShapeKind::Line, .x = 0.1F, .y = 0.5F, .w = 0.5F, .h = 0};
    const auto line = fill_layout::shape_outline(shape, 600, 800);
    EXPECT_FALSE(line.closed);
    EXPECT_EQ(line.start, (pdfium::PathPoint{60, 400}));
    ASSERT_EQ(line.segments.size(), 1U);
    // A height of 0 must stay 0, or a level line would come out slanted.
    EXPECT_EQ(line.segments[0].end, (pdfium::PathPoint{360, 400})); // horizontal
}

TEST(FillLayout, AnEllipseIsFourArcsThroughTheBoxSides)
{
    const ShapeBox shape{.kind = ShapeKind::Ellipse, .x = 0, .y = 0, .w = 1, .h = 0.5F};
    const auto ellipse = fill_layout::shape_outline(shape, 200, 200); // box 0..200 × 100..200
    // The centre is (100, 150) with radii 100 and 50. The path starts at the right-hand side and
    // goes round by the top, the left and the bottom.
    EXPECT_EQ(ellipse.start, (pdfium::PathPoint{200, 150}));
    ASSERT_EQ(ellipse.segments.size(), 4U);
    EXPECT_TRUE(ellipse.segments[0].curve);
    EXPECT_EQ(ellipse.segments[0].end, (pdfium::PathPoint{100, 200}));
    // Control points lie 0.551915 of a radius along the tangent, the usual factor for drawing a
    // quarter circle as one cubic curve. Here that is 27.6 points up and, below, 55.2 points
    // across.
    EXPECT_FLOAT_EQ(ellipse.segments[0].control1.y, 150 + 50 * 0.551915F);
    EXPECT_FLOAT_EQ(ellipse.segments[0].control2.x, 100 + 100 * 0.551915F);
    EXPECT_EQ(ellipse.segments[1].end, (pdfium::PathPoint{0, 150}));
    EXPECT_EQ(ellipse.segments[2].end, (pdfium::PathPoint{100, 100}));
    EXPECT_EQ(ellipse.segments[3].end, (pdfium::PathPoint{200, 150}));
}

TEST(FillLayout, EachShapeKindPaintsAsDrawnOnPaper)
{
    struct Case {
        ShapeKind kind;
        bool filled;
        bool stroke;
        std::optional<unsigned> fill_alpha;
    };
    // Being filled means nothing for a line, which has no inside, and a highlight is filled
    // without being asked and has no outline.
    const Case cases[] = {
        {ShapeKind::Rect, false, true, std::nullopt}, {ShapeKind::Rect, true, true, 255},
        {ShapeKind::Ellipse, true, true, 255},        {ShapeKind::Line, true, true, std::nullopt},
        {ShapeKind::Highlight, false, false, 90},
    };
    for (const Case& c : cases) {
        const ShapeBox shape{.kind = c.kind, .stroke = 3, .filled = c.filled};
        // The last value, 7, must not reach the paint: strokes and fills are opaque, except for
        // the fixed 90 of a highlight.
        const auto paint = fill_layout::shape_paint(shape, {10, 20, 30, 7});
        EXPECT_EQ(paint.stroke.has_value(), c.stroke) << static_cast<int>(c.kind);
        if (paint.stroke) {
            EXPECT_EQ(paint.stroke->alpha, 255U);
            EXPECT_FLOAT_EQ(paint.stroke_width, 3);
        }
        // Has to stop the test on a mismatch, because the expected alpha is read from its optional
        // below.
        ASSERT_EQ(paint.fill.has_value(), c.fill_alpha.has_value()) << static_cast<int>(c.kind);
        if (paint.fill) {
            EXPECT_EQ(paint.fill->alpha, *c.fill_alpha);
            EXPECT_EQ(paint.fill->red, 10U);
        }
    }
}

} // namespace
} // namespace ruvo
