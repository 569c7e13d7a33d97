#pragma once
// Where the text, pictures and shapes of a fill land on a page of W × H points. Boxes
// are placed by fractions of the page from its top-left corner; PDF points count from
// the bottom-left corner, so every y is turned over here.

#include <cstdint>
#include <string>
#include <vector>

#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfium/page_edit.h"

namespace ruvo::fill_layout
{

// One drawn line of a text box and the left end of its baseline.
struct TextLine {
    std::string text;
    pdfium::PathPoint origin;
};

// The lines that carry text, in order. Blank lines draw nothing but keep their slot,
// so the lines after them stay where the user saw them.
std::vector<TextLine> text_lines(const TextBox& box, float width, float height);

// The picture of pw × ph pixels scaled to the box's width, aspect kept, its top-left
// corner at the box's place.
pdfium::PageBox picture_place(const ImageBox& box, float width, float height, std::uint32_t pw, std::uint32_t ph);

// The shape's rectangle in points, whichever way round its corners were given.
pdfium::PageBox shape_box(const ShapeBox& box, float width, float height);

// The outline of the shape: a closed rectangle (rect, highlight), four Bezier arcs
// (ellipse) or one segment from the top-left to the bottom-right corner as placed (line).
pdfium::PathOutline shape_outline(const ShapeBox& box, float width, float height);

// How the shape is painted in the colour: highlights fill see-through and draw no
// outline, lines never fill.
pdfium::PathPaint shape_paint(const ShapeBox& box, pdfium::Rgba colour);

} // namespace ruvo::fill_layout
