#include "engines/pdf/pdfium/downscale_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "engines/pdf/pdfium/page_edit.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/pdfium/picture_bitmap.h"
#include "picture/convert.h"
#include "picture/picture.h"
#include "picture/transform/resample.h"

namespace ruvo::pdfium
{
namespace
{

// round() half away from zero, kept at least 1 and within u32.
std::uint32_t at_least_one(float value)
{
    const float rounded = std::round(value);
    if (!(rounded >= 1.0F)) return 1;
    if (rounded >= 4294967296.0F) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

float shown_width_of(const PdfiumApi& api, FPDF_PAGEOBJECT object)
{
    FS_QUADPOINTSF quad{};
    if (!api.FPDFPageObj_GetRotatedBounds(object, &quad)) return 0;
    const auto [low, high] = std::minmax({quad.x1, quad.x2, quad.x3, quad.x4});
    return high - low;
}

// Pictures whose look depends on more than their own pixels stay as they are: a stencil
// is painted in the fill colour, and transparency set around the picture (its graphics
// state's alpha, a blend mode) would otherwise be drawn into it a second time.
bool keep_as_is(const PdfiumApi& api, FPDF_PAGE page, FPDF_PAGEOBJECT object)
{
    if (api.FPDFPageObj_HasTransparency(object)) return true;
    FPDF_IMAGEOBJ_METADATA metadata{};
    if (!api.FPDFImageObj_GetImageMetadata(object, page, &metadata)) return true;
    return metadata.bits_per_pixel == 1 && metadata.colorspace == FPDF_COLORSPACE_UNKNOWN;
}

// The picture's own pixels: grey as Grey8, everything else as Rgba8; none for a format
// or buffer we cannot read.
std::optional<Picture> decode_picture(const PdfiumApi& api, FPDF_PAGEOBJECT object)
{
    const PdfBitmap bitmap(api.FPDFImageObj_GetBitmap(object), api.FPDFBitmap_Destroy);
    if (!bitmap) return std::nullopt;
    const int format = api.FPDFBitmap_GetFormat(bitmap.get());
    const int width = api.FPDFBitmap_GetWidth(bitmap.get());
    const int height = api.FPDFBitmap_GetHeight(bitmap.get());
    const int stride = api.FPDFBitmap_GetStride(bitmap.get());
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
    if (format < FPDFBitmap_Gray || format > FPDFBitmap_BGRA || width <= 0 || height <= 0 || pixels == nullptr)
        return std::nullopt;
    const int bytes = format == FPDFBitmap_Gray ? 1 : format == FPDFBitmap_BGR ? 3 : 4;
    if (stride < width * bytes) return std::nullopt;
    // Past the picture engine's own cap the picture stays as it is rather than failing the file.
    if (std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) > kMaxPicturePixels)
        return std::nullopt;

    Picture picture = Picture::blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                     format == FPDFBitmap_Gray ? PixelLayout::Grey8 : PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * static_cast<std::size_t>(stride);
        const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
        if (format == FPDFBitmap_Gray) {
            std::memcpy(out.data(), in, out.size());
            continue;
        }
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = in + x * static_cast<std::size_t>(bytes);
            out[4 * x] = pixel[2];
            out[4 * x + 1] = pixel[1];
            out[4 * x + 2] = pixel[0];
            // The fourth byte of BGRx is padding, not coverage.
            out[4 * x + 3] = format == FPDFBitmap_BGRA ? pixel[3] : 255;
        }
    }
    return picture;
}

// GetBitmap hands out a picture's colours without its soft mask or colour-key mask, and
// SetBitmap would store them as an opaque picture. PDFium draws the picture with its masks
// when asked for it as rendered, so it is drawn once at its own pixel size (one pixel per
// unit) and that coverage becomes the picture's alpha; SetBitmap then stores it as a new
// soft mask. False when it cannot be drawn: the caller then leaves the picture alone.
bool take_drawn_alpha(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object,
                      Picture& picture)
{
    FS_MATRIX placed{};
    if (picture.layout != PixelLayout::Rgba8 || !api.FPDFPageObj_GetMatrix(object, &placed)) return false;
    const FS_MATRIX native{static_cast<float>(picture.width), 0, 0, static_cast<float>(picture.height), 0, 0};
    if (!api.FPDFPageObj_SetMatrix(object, &native)) return false;
    const PdfBitmap drawn(api.FPDFImageObj_GetRenderedBitmap(document, page, object), api.FPDFBitmap_Destroy);
    if (!api.FPDFPageObj_SetMatrix(object, &placed))
        throw EngineError::message("PDF image resize failed: could not put a picture back in its place");
    if (!drawn || api.FPDFBitmap_GetFormat(drawn.get()) != FPDFBitmap_BGRA ||
        api.FPDFBitmap_GetWidth(drawn.get()) != static_cast<int>(picture.width) ||
        api.FPDFBitmap_GetHeight(drawn.get()) != static_cast<int>(picture.height))
        return false;
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(drawn.get()));
    const auto stride = static_cast<std::size_t>(api.FPDFBitmap_GetStride(drawn.get()));
    if (pixels == nullptr || stride < std::size_t{picture.width} * 4) return false;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = pixels + y * stride;
        const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
        for (std::size_t x = 0; x < picture.width; ++x)
            out[4 * x + 3] = std::min(out[4 * x + 3], in[4 * x + 3]);
    }
    return true;
}

bool fully_opaque(const Picture& picture)
{
    const std::span<const std::uint8_t> samples = picture.data<std::uint8_t>();
    for (std::size_t i = 3; i < samples.size(); i += 4) {
        if (samples[i] != 255) return false;
    }
    return true;
}

// The resampled RGBA picture back into the same object, keeping its matrix. An opaque picture
// goes in as BGRx so that PDFium stores no soft mask that would only say "opaque".
void put_back(const PdfiumApi& api, FPDF_PAGEOBJECT object, const Picture& picture)
{
    const PdfBitmap bitmap = bitmap_of_picture(api, picture, fully_opaque(picture) ? FPDFBitmap_BGRx : FPDFBitmap_BGRA);
    if (!bitmap) throw EngineError::message("PDF image resize failed: could not make room for the smaller picture");
    if (!api.FPDFImageObj_SetBitmap(nullptr, 0, object, bitmap.get()))
        throw EngineError::message("PDF image resize failed: PDFium did not take the smaller picture");
}

// True when the picture was replaced.
bool downscale_picture(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object,
                       std::uint32_t dpi)
{
    const float shown = shown_width_of(api, object);
    if (!(shown > 0) || keep_as_is(api, page, object)) return false;
    std::optional<Picture> picture = decode_picture(api, object);
    if (!picture) return false;
    const std::optional<PixelSize> size = downscaled_size(shown, {picture->width, picture->height}, dpi);
    if (!size) return false;
    if (picture->layout == PixelLayout::Grey8) picture = into_layout(std::move(*picture), PixelLayout::Rgba8);
    if (!take_drawn_alpha(api, document, page, object, *picture)) return false;
    put_back(api, object, resample(*picture, size->width, size->height, ResampleFilter::Lanczos3));
    return true;
}

} // namespace

std::uint32_t target_width(float shown_width, std::uint32_t dpi)
{
    return at_least_one(shown_width / 72.0F * static_cast<float>(dpi));
}

std::optional<PixelSize> downscaled_size(float shown_width, PixelSize pixels, std::uint32_t dpi)
{
    if (!(shown_width > 0) || pixels.width == 0 || pixels.height == 0) return std::nullopt;
    const std::uint32_t width = target_width(shown_width, dpi);
    if (!(static_cast<float>(width) * 1.2F < static_cast<float>(pixels.width))) return std::nullopt;
    const float height =
        static_cast<float>(width) * static_cast<float>(pixels.height) / static_cast<float>(pixels.width);
    return PixelSize{width, at_least_one(height)};
}

void downscale_pdf_images(const std::filesystem::path& input, const std::filesystem::path& output, std::uint32_t dpi,
                          std::stop_token stop)
{
    const PdfiumSession session(std::move(stop));
    const PdfDocument document(session, input);
    const PdfiumApi& api = document.api();
    const PageEditor resizer(document, "PDF image resize failed: ");
    const int pages = document.page_count();
    for (int index = 0; index < pages; ++index) {
        PdfPage page = document.load_page(index);
        bool changed = false;
        const int objects = api.FPDFPage_CountObjects(page.get());
        for (int i = 0; i < objects; ++i) {
            FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.get(), i);
            if (object == nullptr || api.FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_IMAGE) continue;
            if (downscale_picture(api, document.get(), page.get(), object, dpi)) changed = true;
        }
        if (changed) resizer.finish_page(std::move(page));
    }
    PageEditor(document, "could not save the PDF: ").save_as(output);
}

} // namespace ruvo::pdfium
