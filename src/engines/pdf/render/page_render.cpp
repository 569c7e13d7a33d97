/*
 * Draws one open PDF page into a white-backed RGBA bitmap through PDFium. The page size in points
 * times the scale gives the size in pixels, which is checked before a bitmap is made; the page is
 * drawn first and the form fields over it. When a caller wants a width rather than a resolution,
 * scale_for_width works out the scale to pass on.
 */
#include "engines/pdf/render/page_render.h"

#include <cmath>
#include <string>

#include "core/error.h"

namespace ruvo::pdfium
{
namespace
{

std::uint32_t scaled_side(float points, float scale)
{
    const float pixels = std::round(points * scale);
    // Negated because NaN fails every comparison: NaN and negative sizes both become 0, which
    // render_page refuses.
    if (!(pixels >= 0.0f)) return 0; // NaN from a page without size
    // Converting a float beyond the range of uint32 is undefined, so larger values stop at
    // UINT32_MAX.
    return pixels >= 4294967295.0f ? UINT32_MAX : static_cast<std::uint32_t>(pixels);
}

std::string size_text(PixelSize size)
{
    return std::to_string(size.width) + " × " + std::to_string(size.height) + " pixels";
}

} // namespace

PixelSize scaled_size(float width_points, float height_points, float scale)
{
    return {scaled_side(width_points, scale), scaled_side(height_points, scale)};
}

float scale_for_width(const PdfDocument& document, const PdfPage& page, std::uint32_t width)
{
    // For 200 pixels, a page of 612 × 792 points gets 0.327 and comes out 200 × 259. A page of
    // width 0 gives infinity, then NaN as its pixel width, and so the "no area" error.
    return static_cast<float>(width) / document.api().FPDF_GetPageWidthF(page.get());
}

RenderedPage render_page(const PdfDocument& document, const PdfPage& page, float scale, int page_number)
{
    const PdfiumApi& api = document.api();
    const PixelSize size = scaled_size(api.FPDF_GetPageWidthF(page.get()), api.FPDF_GetPageHeightF(page.get()), scale);
    const std::string page_name = "page " + std::to_string(page_number);
    if (size.width == 0 || size.height == 0) {
        throw EngineError::message(page_name + " has no area to draw (" + size_text(size) + ")");
    }
    if (static_cast<std::uint64_t>(size.width) * size.height * 4 > max_render_bytes) {
        throw EngineError::message(page_name + " is too large to render at this size (" + size_text(size) + ")");
    }
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    PdfBitmap bitmap(api.FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0), api.FPDFBitmap_Destroy);
    if (!bitmap) throw EngineError::message("could not make a picture of " + size_text(size) + " for " + page_name);

    // PDFium draws over what the bitmap already holds, so the white has to be there first.
    api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
    // The bitmap is laid out as BGRA; the reversed byte order makes the bytes RGBA, as the view
    // expects. The form drawing needs the same flags.
    const int flags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
    api.FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
    if (document.form() != nullptr) {
        api.FPDF_FFLDraw(document.form(), bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
    }
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = api.FPDFBitmap_GetStride(bitmap.get());
    if (pixels == nullptr || stride < width * 4) throw EngineError::message("could not draw " + page_name);
    // Moving the bitmap hands over its handle, not its buffer, so the pixel pointer stays good.
    // Rows may be longer than width * 4, hence the stride.
    return RenderedPage(std::move(bitmap), RgbaView{pixels, size.width, size.height, static_cast<std::size_t>(stride)});
}

} // namespace ruvo::pdfium
