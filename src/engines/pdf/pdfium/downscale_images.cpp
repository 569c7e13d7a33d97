#include "engines/pdf/pdfium/downscale_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "engines/pdf/pdfium/page_edit.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/pdfium/picture_bitmap.h"
#include "picture/convert.h"
#include "picture/encode/jpeg.h"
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

// An affine transform as PDF writes it: a point (x, y) goes to (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

std::optional<Affine> matrix_of(const PdfiumApi& api, FPDF_PAGEOBJECT object)
{
    FS_MATRIX m{};
    if (!api.FPDFPageObj_GetMatrix(object, &m)) return std::nullopt;
    return Affine{m.a, m.b, m.c, m.d, m.e, m.f};
}

// A picture fills the unit square of its matrix; its horizontal extent on the page is
// what the unit square's corners span across.
float shown_width(const Affine& placed)
{
    return static_cast<float>(std::abs(placed.a) + std::abs(placed.c));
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

// The picture's own colours, without any mask: Grey8 for grey pictures, Rgb8 for the
// rest; none for a format or buffer we cannot read.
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
                                     format == FPDFBitmap_Gray ? PixelLayout::Grey8 : PixelLayout::Rgb8);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * static_cast<std::size_t>(stride);
        const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
        if (format == FPDFBitmap_Gray) {
            std::memcpy(out.data(), in, out.size());
            continue;
        }
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = in + x * static_cast<std::size_t>(bytes);
            out[3 * x] = pixel[2];
            out[3 * x + 1] = pixel[1];
            out[3 * x + 2] = pixel[0];
        }
    }
    return picture;
}

// The picture drawn alone by PDFium at `size` (its masks applied), or none. Drawing
// follows the object's matrix, so it is set to the size for the drawing and put back.
PdfBitmap drawn_at(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object, PixelSize size)
{
    FS_MATRIX placed{};
    if (!api.FPDFPageObj_GetMatrix(object, &placed)) return {};
    const FS_MATRIX native{static_cast<float>(size.width), 0, 0, static_cast<float>(size.height), 0, 0};
    if (!api.FPDFPageObj_SetMatrix(object, &native)) return {};
    PdfBitmap drawn(api.FPDFImageObj_GetRenderedBitmap(document, page, object), api.FPDFBitmap_Destroy);
    if (!api.FPDFPageObj_SetMatrix(object, &placed))
        throw EngineError::message("PDF image resize failed: could not put a picture back in its place");
    if (!drawn || api.FPDFBitmap_GetFormat(drawn.get()) != FPDFBitmap_BGRA ||
        api.FPDFBitmap_GetWidth(drawn.get()) != static_cast<int>(size.width) ||
        api.FPDFBitmap_GetHeight(drawn.get()) != static_cast<int>(size.height) ||
        api.FPDFBitmap_GetBuffer(drawn.get()) == nullptr ||
        api.FPDFBitmap_GetStride(drawn.get()) < static_cast<int>(size.width) * 4)
        return {};
    return drawn;
}

template <typename Each> void for_each_alpha(const PdfiumApi& api, const PdfBitmap& drawn, Each&& each)
{
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(drawn.get()));
    const auto stride = static_cast<std::size_t>(api.FPDFBitmap_GetStride(drawn.get()));
    const auto width = static_cast<std::size_t>(api.FPDFBitmap_GetWidth(drawn.get()));
    const auto height = static_cast<std::uint32_t>(api.FPDFBitmap_GetHeight(drawn.get()));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        for (std::size_t x = 0; x < width; ++x)
            each(y, x, row[4 * x + 3]);
    }
}

// Whether the picture has a mask that shows anywhere. Drawn small (at most 96 pixels a
// side, coverage averaged), so that an opaque picture costs next to nothing; none when
// PDFium cannot draw it.
std::optional<bool> masked(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object,
                           PixelSize pixels)
{
    const PdfBitmap probe =
        drawn_at(api, document, page, object, {std::min(pixels.width, 96U), std::min(pixels.height, 96U)});
    if (!probe) return std::nullopt;
    bool any = false;
    for_each_alpha(api, probe, [&any](std::uint32_t, std::size_t, std::uint8_t alpha) { any = any || alpha != 255; });
    return any;
}

// The resampled colours with the mask as PDFium draws it at the new size; none when it
// cannot be drawn.
std::optional<Picture> with_drawn_alpha(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page,
                                        FPDF_PAGEOBJECT object, Picture colours)
{
    const PdfBitmap drawn = drawn_at(api, document, page, object, {colours.width, colours.height});
    if (!drawn) return std::nullopt;
    Picture rgba = into_layout(std::move(colours), PixelLayout::Rgba8);
    for_each_alpha(api, drawn, [&rgba](std::uint32_t y, std::size_t x, std::uint8_t alpha) {
        rgba.row<std::uint8_t>(y)[4 * x + 3] = alpha;
    });
    return rgba;
}

void put_back_masked(const PdfiumApi& api, FPDF_PAGEOBJECT object, const Picture& rgba)
{
    const PdfBitmap bitmap = bitmap_of_picture(api, rgba, FPDFBitmap_BGRA);
    if (!bitmap) throw EngineError::message("PDF image resize failed: could not make room for the smaller picture");
    if (!api.FPDFImageObj_SetBitmap(nullptr, 0, object, bitmap.get()))
        throw EngineError::message("PDF image resize failed: PDFium did not take the smaller picture");
}

// PDFium reads the JPEG file through a file access, all of it before the call returns.
int read_jpeg_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
{
    const auto* jpeg = static_cast<const std::string*>(param);
    if (position > jpeg->size() || size > jpeg->size() - position) return 0;
    std::memcpy(buffer, jpeg->data() + position, size);
    return 1;
}

void put_back_jpeg(const PdfiumApi& api, FPDF_PAGEOBJECT object, const std::string& jpeg)
{
    std::string bytes = jpeg;
    FPDF_FILEACCESS access{static_cast<unsigned long>(bytes.size()), read_jpeg_block, &bytes};
    if (!api.FPDFImageObj_LoadJpegFileInline(nullptr, 0, object, &access))
        throw EngineError::message("PDF image resize failed: PDFium did not take the JPEG picture");
}

class PictureWriter
{
  public:
    PictureWriter(const PdfiumApi& api, FPDF_DOCUMENT document, const PictureShrink& shrink)
        : api_(api), document_(document), shrink_(shrink)
    {
    }

    // True when the object is a picture and was replaced. Pictures inside forms are not
    // visited: PDFium writes a changed picture as a new stream that only the page's own
    // content is regenerated to name, never a form's.
    bool visit(FPDF_PAGE page, FPDF_PAGEOBJECT object)
    {
        if (api_.FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_IMAGE) return false;
        const std::optional<Affine> placed = matrix_of(api_, object);
        return placed && write_again(page, object, *placed);
    }

  private:
    bool write_again(FPDF_PAGE page, FPDF_PAGEOBJECT object, const Affine& placed)
    {
        const float shown = shown_width(placed);
        if (!(shown > 0) || keep_as_is(api_, page, object)) return false;
        std::optional<Picture> picture = decode_picture(api_, object);
        if (!picture) return false;
        const PixelSize pixels{picture->width, picture->height};
        const std::optional<PixelSize> size =
            shrink_.dpi ? downscaled_size(shown, pixels, *shrink_.dpi) : std::optional<PixelSize>{};
        if (!size && std::uint64_t{pixels.width} * pixels.height < kSmallestRecodedPicture) return false;
        const std::optional<bool> has_mask = masked(api_, document_, page, object, pixels);
        if (!has_mask || (*has_mask && !size)) return false;
        if (size) picture = resample(*picture, size->width, size->height, ResampleFilter::Lanczos3);
        if (*has_mask) {
            const std::optional<Picture> rgba = with_drawn_alpha(api_, document_, page, object, std::move(*picture));
            if (!rgba) return false;
            put_back_masked(api_, object, *rgba);
            return true;
        }
        const std::string jpeg = encode_jpeg(*picture, shrink_.jpeg_quality, std::nullopt);
        if (jpeg.size() >= api_.FPDFImageObj_GetImageDataRaw(object, nullptr, 0)) return false;
        put_back_jpeg(api_, object, jpeg);
        return true;
    }

    const PdfiumApi& api_;
    FPDF_DOCUMENT document_;
    const PictureShrink& shrink_;
};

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

bool shrink_pdf_pictures(const std::filesystem::path& input, const std::filesystem::path& output,
                         const PictureShrink& shrink, std::stop_token stop)
{
    const PdfiumSession session(std::move(stop));
    const PdfDocument document(session, input);
    const PdfiumApi& api = document.api();
    const PageEditor resizer(document, "PDF image resize failed: ");
    PictureWriter writer(api, document.get(), shrink);
    const int pages = document.page_count();
    bool any = false;
    for (int index = 0; index < pages; ++index) {
        PdfPage page = document.load_page(index);
        bool changed = false;
        const int objects = api.FPDFPage_CountObjects(page.get());
        for (int i = 0; i < objects; ++i) {
            FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.get(), i);
            if (object != nullptr && writer.visit(page.get(), object)) changed = true;
        }
        if (changed) resizer.finish_page(std::move(page));
        any = any || changed;
    }
    if (any) PageEditor(document, "could not save the PDF: ").save_as(output);
    return any;
}

} // namespace ruvo::pdfium
