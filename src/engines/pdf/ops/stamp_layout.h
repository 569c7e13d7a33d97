#pragma once
// Where and how large the stamp draws each thing: pure arithmetic on page sizes in
// points, apart from PDFium so that every rule can be checked on its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfium/page_edit.h"

namespace ruvo::stamp_layout
{

struct LineLayout {
    float short_side = 0;
    float margin = 0;
    // Of page numbers, header and footer alike.
    float size = 0;
};

// For a page of W × H points: the short side (W when H is not a number), the edge
// margin min(s × 0.06, 28) and the line size min(12, max(8, s / 60)).
LineLayout line_layout(float width, float height);

// Where a line of w × h points goes, as the move of its origin from the page origin.
struct Point {
    double x = 0;
    double y = 0;
};
Point line_origin(NumberPosition position, float width, float height, float margin, float w, float h);

// s / max(c, 4) × 1.3, c counting characters, not bytes.
float watermark_size(float short_side, std::string_view text);
// round(opacity × 255), halves away from zero, within 0..255.
unsigned watermark_alpha(float opacity);

// The format with "{n}" and then "{total}" replaced, for the page at 0-based `index`.
std::string page_number_text(const PageNumbers& numbers, int index, int page_count);

// The move from the page as a reader sees it, W × H points with the page's rotation
// applied (clockwise quarter turns, as FPDFPage_GetRotation counts them), back to the
// page's own coordinates, where its objects are drawn. Marks are laid out on the page as
// seen and then moved by this, so they stand upright at their places whatever the rotation.
pdfium::Matrix seen_to_page(int quarter_turns, float width, float height);

// The page (counted from 1) the signature goes on: its own, or the last for 0.
std::uint32_t signature_page(const Signature& signature, int page_count);
// The picture's rectangle on a W × H page, kept inside the page on the left and bottom.
pdfium::PageBox signature_place(const Signature& signature, float width, float height, std::uint32_t pixels_wide,
                                std::uint32_t pixels_high);

} // namespace ruvo::stamp_layout
