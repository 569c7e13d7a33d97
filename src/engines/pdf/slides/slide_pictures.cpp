/*
 * Renders a share of a PDF's pages one at a time and keeps only the encoded JPEG and its pixel
 * size of each.
 */
#include "engines/pdf/slides/slide_pictures.h"

#include <algorithm>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "picture/encode/jpeg.h"

namespace ruvo
{

float slide_render_scale(float width_points)
{
    // The two limits meet at 960 points: a page 612 wide gets 150/72 and about 1275 pixels, one
    // 1920 wide gets 2000/1920. The floor of 1 keeps a zero width from dividing by zero.
    return std::min(2000.0f / std::max(width_points, 1.0f), 150.0f / 72.0f);
}

std::vector<SlidePicture> render_slide_pictures(const std::filesystem::path& input, const ProgressFn& progress,
                                                std::stop_token stop, PageShare share)
{
    // Declared before the document so that it is destroyed after it.
    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, input);
    const PageRun run = page_run(document.page_count(), share);
    const int pages = run.end - run.first;
    std::vector<SlidePicture> pictures;
    // Clamped because a negative count cast to size_t would ask for an enormous reservation.
    pictures.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int index = run.first; index < run.end; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const pdfium::PdfPage page = document.load_page(index);
        const float scale = slide_render_scale(document.api().FPDF_GetPageWidthF(page.get()));
        const pdfium::RenderedPage rendered = pdfium::render_page(document, page, scale, index + 1);
        const RgbaView& view = rendered.view();
        pictures.push_back({encode_jpeg(view, 88), view.width, view.height});
        if (progress) progress(static_cast<double>(static_cast<float>(pictures.size()) / static_cast<float>(pages)));
    }
    return pictures;
}

} // namespace ruvo
