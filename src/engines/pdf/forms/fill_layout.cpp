/*
 * Turns boxes given as fractions of a page into outlines, rectangles and baselines in PDF points.
 * Each y is measured down from the page height, so a box's top edge becomes the larger y. The
 * functions keep no state and touch no document: the caller passes the page size in and hands the
 * results to the page editor.
 */
#include "engines/pdf/forms/fill_layout.h"

#include <algorithm>
#include <string_view>

#include "text/utf8.h"

namespace ruvo::fill_layout
{
namespace
{

using pdfium::PageBox;
using pdfium::PathOutline;
using pdfium::PathPoint;
using pdfium::PathSegment;

// The distance of a cubic Bezier's control points from the ends of a quarter arc,
// as a fraction of the radius.
constexpr float kArc = 0.551915F;
// Out of 255, so a highlight covers what lies under it at about 35 percent.
constexpr unsigned kHighlightAlpha = 90;

PathSegment line_to(float x, float y)
{
    return PathSegment{false, {}, {}, {x, y}};
}

PathSegment curve_to(PathPoint c1, PathPoint c2, PathPoint end)
{
    return PathSegment{true, c1, c2, end};
}

// Only three sides are listed; closing the path draws the fourth, back along the bottom to the
// start.
PathOutline rectangle(const PageBox& box)
{
    return PathOutline{{box.left, box.bottom},
                       {line_to(box.left, box.top), line_to(box.right, box.top), line_to(box.right, box.bottom)},
                       true};
}

PathOutline ellipse(const PageBox& box)
{
    const float cx = (box.left + box.right) / 2;
    const float cy = (box.bottom + box.top) / 2;
    const float rx = (box.right - box.left) / 2;
    const float ry = (box.top - box.bottom) / 2;
    // With a radius of 100 the control points lie about 55.2 points along the tangent from each
    // end of a quarter.
    const float kx = rx * kArc;
    const float ky = ry * kArc;
    // From the rightmost point, counter-clockwise through top, left and bottom.
    return PathOutline{{cx + rx, cy},
                       {
                           curve_to({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}),
                           curve_to({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}),
                           curve_to({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}),
                           curve_to({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}),
                       },
                       true};
}

} // namespace

// The first baseline lies 0.8 of the font size below the box's top and each further one 1.25 sizes
// lower. On a page 800 high, y 0.1 and size 10 give baselines at 712, 699.5 and 687.
std::vector<TextLine> text_lines(const TextBox& box, float width, float height)
{
    std::vector<TextLine> lines;
    std::string_view rest = box.text;
    int index = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Only a line ended by a newline loses its carriage return, so CRLF text leaves no stray
        // character to draw.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Trimming only decides whether the line is blank; the line itself keeps its leading
        // spaces, which serve as indentation.
        if (!trim_space(line).empty()) {
            const float y = height - box.y * height - 0.8F * box.size - 1.25F * box.size * static_cast<float>(index);
            lines.push_back({std::string(line), {box.x * width, y}});
        }
        // Counted for blank lines too, which is what keeps their slot.
        ++index;
    }
    return lines;
}

PageBox picture_place(const ImageBox& box, float width, float height, std::uint32_t pw, std::uint32_t ph)
{
    const float wpt = box.width * width;
    // The lower bound of 1 avoids a division by zero. A 400 × 200 picture at width 0.5 of a 600
    // point page becomes 300 × 150 points.
    const float hpt = wpt * static_cast<float>(ph) / static_cast<float>(std::max<std::uint32_t>(pw, 1));
    const float left = box.x * width;
    const float top = height - box.y * height;
    return PageBox{left, top - hpt, left + wpt, top};
}

PageBox shape_box(const ShapeBox& box, float width, float height)
{
    const float x1 = box.x * width;
    const float x2 = (box.x + box.w) * width;
    const float y1 = height - (box.y + box.h) * height;
    const float y2 = height - box.y * height;
    // A negative w or h puts the second corner before the first. With x 0.5, w -0.2 and a width of
    // 600 the edges come out as 300 and 180, and sorting makes 180 the left one.
    return PageBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

PathOutline shape_outline(const ShapeBox& box, float width, float height)
{
    switch (box.kind) {
    case ShapeKind::Ellipse:
        return ellipse(shape_box(box, width, height));
    case ShapeKind::Line:
        // Built from the raw corners, not from shape_box, whose sorting would turn a rising line
        // into a falling one.
        return PathOutline{{box.x * width, height - box.y * height},
                           {line_to((box.x + box.w) * width, height - (box.y + box.h) * height)},
                           false};
    case ShapeKind::Rect:
    case ShapeKind::Highlight:
        break;
    }
    return rectangle(shape_box(box, width, height));
}

pdfium::PathPaint shape_paint(const ShapeBox& box, pdfium::Rgba colour)
{
    // Whatever alpha the caller passes is replaced, so only the highlight case is see-through.
    colour.alpha = 255;
    switch (box.kind) {
    case ShapeKind::Highlight:
        colour.alpha = kHighlightAlpha;
        return {std::nullopt, box.stroke, colour};
    case ShapeKind::Line:
        return {colour, box.stroke, std::nullopt};
    case ShapeKind::Rect:
    case ShapeKind::Ellipse:
        break;
    }
    return {colour, box.stroke, box.filled ? std::optional(colour) : std::nullopt};
}

} // namespace ruvo::fill_layout
