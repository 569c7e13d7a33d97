/*
 * Draws a run of a PDF's pages one after another, encodes each as JPEG and writes it to a file
 * named after its page number in the whole document. The PDFium session outlives the document, and
 * the document each page, by their order of declaration. The caller hears of a page once its file
 * is written.
 */
#include "engines/pdf/render/pages_jpeg.h"

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "fs/text_file.h"
#include "picture/encode/jpeg.h"

namespace ruvo
{
namespace
{
constexpr int kJpegQuality = 85;
} // namespace

std::string page_picture_name(int page_number)
{
    std::string number = std::to_string(page_number);
    // The test also keeps 4 - size from wrapping around: 7 gives "p0007.jpg", 12345 gives
    // "p12345.jpg".
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return "p" + number + ".jpg";
}

std::vector<std::filesystem::path> render_pages_jpeg(const std::filesystem::path& pdf,
                                                     const std::filesystem::path& folder, int dpi,
                                                     const PagePictureFn& page_written, std::stop_token stop,
                                                     PageShare share)
{
    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, pdf);
    const int pages = document.page_count();
    // Ten pages in three parts give the runs 0-3, 3-6 and 6-10, the end not included.
    const PageRun run = page_run(pages, share);
    const float scale = static_cast<float>(dpi) / 72.0f;

    std::vector<std::filesystem::path> written;
    for (int index = run.first; index < run.end; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const pdfium::PdfPage page = document.load_page(index);
        const pdfium::RenderedPage picture = pdfium::render_page(document, page, scale, index + 1);
        const std::filesystem::path path = folder / page_picture_name(index + 1);
        write_text_file(path, encode_jpeg(picture.view(), kJpegQuality));
        written.push_back(path);
        // DrawnPage holds references to this loop's locals, so a callback must copy what it wants
        // to keep.
        if (page_written)
            page_written(
                {path, index + 1, pages, static_cast<int>(written.size()), run.end - run.first, document, page});
    }
    return written;
}

} // namespace ruvo
