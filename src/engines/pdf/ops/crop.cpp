// The same margins cut from every page.

#include "engines/pdf/ops/crop.h"

#include <algorithm>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfium/page_edit.h"

namespace ruvo
{
namespace
{

using namespace json_options;

std::array<float, 4> read_margins(const nlohmann::json& value)
{
    const nlohmann::json::array_t& items = read_array(value);
    // The count is tested before the four items are indexed; their order is top, right, bottom,
    // left, as cropped_box and check unpack them.
    if (items.size() != 4) fail("invalid length " + std::to_string(items.size()) + ", expected an array of length 4");
    return {read_f32(items[0]), read_f32(items[1]), read_f32(items[2]), read_f32(items[3])};
}

void crop_pdf(const PdfRun& job, const std::filesystem::path& output, const std::array<float, 4>& margins)
{
    const pdfium::PdfiumSession session(job.stop);
    const pdfium::PdfDocument document(session, job.input());
    const pdfium::PageEditor editor(document, "crop failed: ");
    const int pages = document.page_count();
    for (int index = 0; index < pages; ++index) {
        pdfium::PdfPage page = document.load_page(index);
        // The box is worked out from each page's own media box, so pages of different sizes lose
        // the same percentage, not the same length.
        editor.set_media_and_crop_box(page, cropped_box(editor.media_box(page), margins));
        // The page is moved away here and must not be used afterwards; the document is saved only
        // once every page has been finished.
        editor.finish_page(std::move(page));
    }
    editor.save_as(output);
}

} // namespace

pdfium::PageBox cropped_box(const pdfium::PageBox& media, const std::array<float, 4>& margins)
{
    const auto& [top, right, bottom, left] = margins;
    // The stored corners may be swapped, so they are sorted first; otherwise width or height could
    // be negative and the margins would grow the page.
    const float x0 = std::min(media.left, media.right);
    const float x1 = std::max(media.left, media.right);
    const float y0 = std::min(media.bottom, media.top);
    const float y1 = std::max(media.bottom, media.top);
    const float width = x1 - x0;
    const float height = y1 - y0;
    // PDF heights grow upwards, so the top margin comes off y1 and the bottom one is added to y0.
    // A 600 x 800 box at the origin with margins 10, 5, 20, 0 becomes left 0, bottom 160, right
    // 570, top 720.
    const float new_top = y1 - height * top / 100;
    const float new_bottom = y0 + height * bottom / 100;
    const float new_right = x1 - width * right / 100;
    const float new_left = x0 + width * left / 100;
    // Opposite margins of more than 100% together would cross the edges: 60 and 60 on a height of
    // 100 give top 40 and bottom 60, which are put back in order here.
    return {std::min(new_left, new_right), std::min(new_bottom, new_top), std::max(new_left, new_right),
            std::max(new_bottom, new_top)};
}

CropOp CropOp::read(const Fields& fields)
{
    return CropOp{read_margins(fields.required("margins"))};
}

void CropOp::check() const
{
    using namespace pdf_rules;
    const auto& [top, right, bottom, left] = margins;
    for (const float margin : margins) {
        if (!within(margin, 0.0F, 45.0F)) refuse("each margin must be 0 to 45%");
    }
    // Each margin may pass alone while the pair does not: 45 and 45 make 90 and are refused, 45
    // and 44 leave 11% of the page.
    if (top + bottom >= 90.0F || right + left >= 90.0F) refuse("the margins would leave nothing of the page");
}

PdfOutputs CropOp::run(const PdfRun& job) const
{
    return {write_output(job, job.name("cropped"), "pdf",
                         [&](const std::filesystem::path& temp) { crop_pdf(job, temp, margins); })};
}

} // namespace ruvo
