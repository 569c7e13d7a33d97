#pragma once
// Drawing one PDF page into a picture with the settings every page picture of the
// program shares: white background, annotations and form fields drawn, smoothing on.

#include <cstdint>

#include "engines/pdf/pdfium/pdf_document.h"
#include "picture/rgba_view.h"

namespace ruvo::pdfium
{

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// round(page size × scale) in 32-bit floats, halves away from zero.
PixelSize scaled_size(float width_points, float height_points, float scale);

// The largest picture we let PDFium allocate; a page size and resolution that would
// need more is refused with a clear message rather than exhausting memory.
inline constexpr std::uint64_t max_render_bytes = 0x7fffffff;

// A rendered page: PDFium's bitmap, seen as RGBA rows, released when dropped.
class RenderedPage
{
  public:
    RenderedPage(PdfBitmap bitmap, RgbaView view) : bitmap_(std::move(bitmap)), view_(view) {}
    const RgbaView& view() const noexcept { return view_; }

  private:
    PdfBitmap bitmap_;
    RgbaView view_;
};

// Renders the page at `scale` pixels per point; `page_number` (from 1) names it in errors.
RenderedPage render_page(const PdfDocument& document, const PdfPage& page, float scale, int page_number);
// The scale at which the page comes out `width` pixels wide.
float scale_for_width(const PdfDocument& document, const PdfPage& page, std::uint32_t width);

} // namespace ruvo::pdfium
