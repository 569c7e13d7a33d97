/*
 * Collects, for each page drawn, the picture's name, the page size and the text runs that are
 * later laid over it. render_pages_jpeg drives the work and calls back after each drawing, while
 * document and page are still open for reading size and text.
 */
#include "engines/pdf/pdfa/pdfa_pages.h"

#include <algorithm>

#include "engines/pdf/render/pages_jpeg.h"
#include "engines/pdf/tables.h"
#include "engines/pdf/text/page_text.h"

namespace ruvo
{
namespace
{

// PDF coordinates grow upwards; Typst places from the top edge.
std::vector<TextRun> text_runs(const std::vector<PageChar>& chars, float page_height)
{
    // With a page 842 points high, a cell whose top is at 800 gets y 42. Heights below one point
    // are raised to 1.
    std::vector<TextRun> runs;
    for (const TextRow& row : group_cells(chars, kTextLayerGapFactor))
        for (const TextCell& cell : row)
            runs.push_back({cell.text, cell.left, page_height - cell.top, std::max(cell.height, 1.0f)});
    return runs;
}

} // namespace

std::vector<PdfaPage> render_pdfa_pages(const std::filesystem::path& input, const std::filesystem::path& work,
                                        const ProgressFn& progress, std::stop_token stop, PageShare share)
{
    std::vector<PdfaPage> pages;
    render_pages_jpeg(
        input, work, kPdfaDpi,
        [&](const DrawnPage& drawn) {
            const pdfium::PdfiumApi& api = drawn.document.api();
            PdfaPage page;
            page.image = drawn.picture.filename().string();
            page.width = api.FPDF_GetPageWidthF(drawn.page.get());
            page.height = api.FPDF_GetPageHeightF(drawn.page.get());
            // Needs the height set above, as the runs are flipped against it.
            page.runs = text_runs(page_chars_of(drawn.document, drawn.page), page.height);
            pages.push_back(std::move(page));
            if (progress) progress(static_cast<float>(drawn.drawn) / static_cast<float>(drawn.of));
        },
        stop, share);
    return pages;
}

} // namespace ruvo
