/*
 * Opens a PDF, scales each page to the same pixel width and returns the pictures as JPEG data URLs
 * held in memory. The path and the page count are checked before any page is drawn, and a failure
 * on one page gives up the whole list.
 */
#include "engines/pdf/render/thumbnails.h"

#include <algorithm>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "fs/paths.h"
#include "picture/encode/jpeg.h"
#include "text/base64.h"

namespace ruvo
{

std::vector<std::string> pdf_thumbnails(const std::filesystem::path& path, std::uint32_t width, std::stop_token stop)
{
    // Before the session, so that a wrong path is reported without waiting for the PDFium lock.
    ensure_file(path);
    width = std::clamp(width, thumbnail_min_width, thumbnail_max_width);

    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, path);
    const int pages = document.page_count();
    if (pages > thumbnail_page_limit) {
        throw EngineError::unsupported("this PDF has " + std::to_string(pages) +
                                       " pages; the page editor handles up to " + std::to_string(thumbnail_page_limit));
    }
    std::vector<std::string> urls;
    // A negative count cast to size_t would ask for an enormous reserve.
    urls.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int index = 0; index < pages; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const pdfium::PdfPage page = document.load_page(index);
        // Worked out for each page, because pages of one document may differ in size; only the
        // heights then vary.
        const float scale = pdfium::scale_for_width(document, page, width);
        const pdfium::RenderedPage picture = pdfium::render_page(document, page, scale, index + 1);
        urls.push_back("data:image/jpeg;base64," + base64_encode(encode_jpeg(picture.view(), 75)));
    }
    return urls;
}

} // namespace ruvo
