#include "engines/pdf/redact/redact_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/error.h"
#include "picture/picture.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using pdfium::FPDF_DOCUMENT;
using pdfium::FPDF_SCHHANDLE;
using pdfium::FPDF_WIDESTRING;
using pdfium::PageBox;
using pdfium::PdfDocument;
using pdfium::PdfiumApi;
using pdfium::PdfPage;

constexpr const char* failure_prefix = "redaction failed: ";
// Room around every hit so that the edges of its glyphs are covered too.
constexpr double padding = 1.5;
constexpr float dots_per_point = 200.0F / 72.0F;

[[noreturn]] void fail(const std::string& what)
{
    throw EngineError::message(failure_prefix + what);
}

std::string page_name(int index)
{
    return "page " + std::to_string(index + 1);
}

// Runs `body`; an engine failure in it (other than cancelling) gets the redaction prefix.
template <typename Body> decltype(auto) as_redaction_failure(Body&& body)
{
    try {
        return body();
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        const bool plain = error.kind() == EngineError::Kind::Message || error.kind() == EngineError::Kind::Unsupported;
        fail(plain ? error.payload() : error.what());
    }
}

std::uint32_t low_bound(double value, std::uint32_t limit)
{
    if (!(value > 0)) return 0; // also a NaN: cover from the edge
    return value >= limit ? limit : static_cast<std::uint32_t>(std::floor(value));
}

std::uint32_t high_bound(double value, std::uint32_t limit)
{
    if (!(value < limit)) return limit; // also a NaN: cover up to the edge
    return value <= 0 ? 0 : static_cast<std::uint32_t>(std::ceil(value));
}

struct PageHits {
    std::uint64_t matches = 0;
    std::vector<PageBox> boxes;
};

PageHits find_hits(const PdfiumApi& api, const PdfPage& page, const std::vector<std::u16string>& terms, int index)
{
    const pdfium::PdfTextPage text(api.FPDFText_LoadPage(page.get()), api.FPDFText_ClosePage);
    if (!text) fail("the text of " + page_name(index) + " could not be read");
    PageHits hits;
    for (const std::u16string& term : terms) {
        const pdfium::Owned<FPDF_SCHHANDLE> search(
            api.FPDFText_FindStart(text.get(), reinterpret_cast<FPDF_WIDESTRING>(term.c_str()), 0, 0),
            api.FPDFText_FindClose);
        if (!search) fail("the text of " + page_name(index) + " could not be searched");
        while (api.FPDFText_FindNext(search.get())) {
            const int first = api.FPDFText_GetSchResultIndex(search.get());
            const int length = api.FPDFText_GetSchCount(search.get());
            ++hits.matches;
            // A hit that cannot be located would stay readable in the page's picture.
            const int rects = api.FPDFText_CountRects(text.get(), first, length);
            if (rects <= 0) fail("a hit on " + page_name(index) + " could not be located");
            for (int r = 0; r < rects; ++r) {
                double left = 0, top = 0, right = 0, bottom = 0;
                if (!api.FPDFText_GetRect(text.get(), r, &left, &top, &right, &bottom))
                    fail("a hit on " + page_name(index) + " could not be located");
                hits.boxes.push_back(
                    {static_cast<float>(std::min(left, right)), static_cast<float>(std::min(top, bottom)),
                     static_cast<float>(std::max(left, right)), static_cast<float>(std::max(top, bottom))});
            }
        }
    }
    return hits;
}

// The page as a picture with every hit painted black, on a new page of the same
// visible size at the end of `target`.
void append_flattened(const PdfDocument& source, const PdfPage& page, const std::vector<PageBox>& boxes,
                      FPDF_DOCUMENT target, const pdfium::PageEditor& editor, int index)
{
    const PdfiumApi& api = source.api();
    const float width = api.FPDF_GetPageWidthF(page.get());
    const float height = api.FPDF_GetPageHeightF(page.get());
    Picture picture = as_redaction_failure([&] {
        const std::uint32_t pixels_wide = pdfium::scaled_size(width, height, dots_per_point).width;
        const pdfium::RenderedPage rendered =
            pdfium::render_page(source, page, pdfium::scale_for_width(source, page, pixels_wide), index + 1);
        const RgbaView& view = rendered.view();
        Picture copy = Picture::blank(view.width, view.height, PixelLayout::Rgba8);
        for (std::uint32_t y = 0; y < view.height; ++y)
            std::memcpy(copy.row<std::uint8_t>(y).data(), view.row(y), copy.row_samples());
        return copy;
    });
    for (const PageBox& box : boxes) {
        const PixelRect cover = hit_pixels(source, page, box, {picture.width, picture.height});
        if (cover.empty()) continue;
        for (std::uint32_t y = cover.top; y < cover.bottom; ++y) {
            std::uint8_t* row = picture.row<std::uint8_t>(y).data();
            for (std::uint32_t x = cover.left; x < cover.right; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
                row[4 * x + 3] = 255;
            }
        }
    }
    PdfPage flat(api.FPDFPage_New(target, api.FPDF_GetPageCount(target), width, height), api.FPDF_ClosePage);
    if (!flat) fail("could not make a new " + page_name(index));
    editor.add_picture(flat, picture, {0, 0, width, height});
    editor.finish_page(std::move(flat));
}

} // namespace

std::vector<std::string> redaction_search_list(const std::vector<std::string>& terms)
{
    std::vector<std::string> list;
    for (const std::string& term : terms) {
        const std::string_view trimmed = trim_space(term);
        if (!trimmed.empty()) list.emplace_back(trimmed);
    }
    return list;
}

PixelRect hit_pixels(const PdfDocument& document, const PdfPage& page, const PageBox& hit, pdfium::PixelSize size)
{
    // PDFium answers whole device pixels: asking for a picture `fine` times larger keeps
    // the fractions the covering needs, within the precision of its float arithmetic.
    const double side = std::max({size.width, size.height, 1U});
    const int fine = static_cast<int>(std::clamp(std::floor(double(1 << 24) / side), 1.0, 64.0));
    const int fine_width = static_cast<int>(std::min<std::uint64_t>(std::uint64_t{size.width} * fine, INT32_MAX));
    const int fine_height = static_cast<int>(std::min<std::uint64_t>(std::uint64_t{size.height} * fine, INT32_MAX));
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const double x : {double(hit.left) - padding, double(hit.right) + padding}) {
        for (const double y : {double(hit.bottom) - padding, double(hit.top) + padding}) {
            int device_x = 0;
            int device_y = 0;
            if (!document.api().FPDF_PageToDevice(page.get(), 0, 0, fine_width, fine_height, 0, x, y, &device_x,
                                                  &device_y))
                fail("a box could not be placed on the page");
            min_x = std::min(min_x, double(device_x) / fine);
            max_x = std::max(max_x, double(device_x) / fine);
            min_y = std::min(min_y, double(device_y) / fine);
            max_y = std::max(max_y, double(device_y) / fine);
        }
    }
    // The rounding of the fine pixels, and then some: a box errs on the covering side.
    const double slack = 0.5 / fine + 1e-3;
    return {low_bound(min_x - slack, size.width), low_bound(min_y - slack, size.height),
            high_bound(max_x + slack, size.width), high_bound(max_y + slack, size.height)};
}

std::uint64_t redact_pdf(const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::vector<std::string>& terms, std::stop_token stop)
{
    const pdfium::PdfiumSession session(stop);
    const PdfDocument source(session, input);
    const PdfiumApi& api = session.api();
    const pdfium::Owned<FPDF_DOCUMENT> target(api.FPDF_CreateNewDocument(), api.FPDF_CloseDocument);
    if (!target) throw EngineError::message(pdfium::engine_error_description(api.FPDF_GetLastError()));
    const pdfium::PageEditor editor(api, target.get(), failure_prefix);

    std::vector<std::u16string> search;
    for (const std::string& term : redaction_search_list(terms))
        search.push_back(pdfium::pdf_wide_text(term));

    std::uint64_t matches = 0;
    const int pages = source.page_count();
    for (int index = 0; index < pages; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const PdfPage page = as_redaction_failure([&] { return source.load_page(index); });
        const PageHits hits = find_hits(api, page, search, index);
        matches += hits.matches;
        if (hits.matches > 0) {
            append_flattened(source, page, hits.boxes, target.get(), editor, index);
        } else if (!api.FPDF_ImportPagesByIndex(target.get(), source.get(), &index, 1,
                                                api.FPDF_GetPageCount(target.get()))) {
            fail(page_name(index) + " could not be copied");
        }
    }
    if (matches == 0) {
        throw EngineError::unsupported(
            "none of those words were found in this PDF (a scanned PDF has no text: make it searchable first)");
    }
    editor.save_as(output);
    return matches;
}

} // namespace ruvo
