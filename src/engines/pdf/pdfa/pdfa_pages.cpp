#include "engines/pdf/pdfa/pdfa_pages.h"

#include <algorithm>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "engines/pdf/tables.h"
#include "engines/pdf/text/page_text.h"
#include "fs/text_file.h"
#include "picture/encode/jpeg.h"

namespace ruvo
{
namespace
{

constexpr int kJpegQuality = 85;

// PDF coordinates grow upwards; Typst places from the top edge.
std::vector<TextRun> text_runs(const std::vector<PageChar>& chars, float page_height)
{
    std::vector<TextRun> runs;
    for (const TextRow& row : group_cells(chars, kTextLayerGapFactor))
        for (const TextCell& cell : row)
            runs.push_back({cell.text, cell.left, page_height - cell.top, std::max(cell.height, 1.0f)});
    return runs;
}

} // namespace

std::vector<PdfaPage> render_pdfa_pages(const std::filesystem::path& input, const std::filesystem::path& work,
                                        const ProgressFn& progress, std::stop_token stop)
{
    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, input);
    const pdfium::PdfiumApi& api = document.api();
    const int count = document.page_count();
    const float scale = static_cast<float>(kPdfaDpi) / 72.0f;

    std::vector<PdfaPage> pages;
    pages.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const int number = index + 1;
        const pdfium::PdfPage page = document.load_page(index);
        PdfaPage result;
        result.image = page_picture_name(number);
        {
            const pdfium::RenderedPage picture = pdfium::render_page(document, page, scale, number);
            write_text_file(work / result.image, encode_jpeg(picture.view(), kJpegQuality));
        }
        result.width = api.FPDF_GetPageWidthF(page.get());
        result.height = api.FPDF_GetPageHeightF(page.get());
        result.runs = text_runs(page_chars_of(document, page), result.height);
        pages.push_back(std::move(result));
        if (progress) progress(static_cast<float>(number) / static_cast<float>(count));
    }
    return pages;
}

} // namespace ruvo
