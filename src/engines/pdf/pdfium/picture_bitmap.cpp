/*
 * Copies an RGBA picture into a bitmap that PDFium allocates, swapping red and blue on the way.
 */
#include "engines/pdf/pdfium/picture_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ruvo::pdfium
{

PdfBitmap bitmap_of_picture(const PdfiumApi& api, const Picture& rgba, int format)
{
    PdfBitmap bitmap(
        api.FPDFBitmap_CreateEx(static_cast<int>(rgba.width), static_cast<int>(rgba.height), format, nullptr, 0),
        api.FPDFBitmap_Destroy);
    if (!bitmap) return bitmap;
    auto* pixels = static_cast<std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
    // PDFium chooses the stride, which may exceed 4 * width, so rows are placed by it.
    const auto stride = static_cast<std::size_t>(api.FPDFBitmap_GetStride(bitmap.get()));
    for (std::uint32_t y = 0; y < rgba.height; ++y) {
        const std::span<const std::uint8_t> row = rgba.row<std::uint8_t>(y);
        std::uint8_t* out = pixels + y * stride;
        for (std::size_t x = 0; x < rgba.width; ++x) {
            // RGBA bytes 10, 20, 30, 40 are written as 30, 20, 10, 40, whichever format was asked
            // for.
            out[4 * x] = row[4 * x + 2];
            out[4 * x + 1] = row[4 * x + 1];
            out[4 * x + 2] = row[4 * x];
            out[4 * x + 3] = row[4 * x + 3];
        }
    }
    return bitmap;
}

} // namespace ruvo::pdfium
