/*
 * Fills one PDF in a single pass over its pages. The page numbers are checked and the pictures
 * decoded first, so bad input fails before a page is loaded. Each page is then attached to the
 * form, given its field values and drawn on, and after the last page the field filler reports
 * names it never met. Saving comes last, so a failure in any earlier step leaves no output behind.
 */
#include "engines/pdf/forms/fill_pdf.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/error.h"
#include "engines/pdf/forms/fill_fields.h"
#include "engines/pdf/forms/fill_layout.h"
#include "engines/pdf/forms/form_page.h"
#include "engines/pdf/pdfium/page_edit.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"

namespace ruvo
{
namespace
{

using pdfium::PageEditor;
using pdfium::PdfFont;
using pdfium::PdfPage;
using pdfium::Rgba;

Rgba colour_of(const std::string& text)
{
    const auto rgb = parse_color(text);
    return Rgba{rgb[0], rgb[1], rgb[2], 255};
}

void check_pages(const FillSpec& spec, int page_count)
{
    // Comparing the largest page is enough to cover every box: a box on page 5 of a 3-page PDF
    // fails here. A spec that draws nothing gives 0 and passes.
    const std::uint64_t last = last_drawn_page(spec);
    if (last > static_cast<std::uint64_t>(page_count))
        throw EngineError::invalid_options("page " + std::to_string(last) + " does not exist; this PDF has " +
                                           std::to_string(page_count) + " pages");
}

// Every picture in list order, before any page is touched, so a bad one fails the job
// whichever page it was meant for.
std::vector<Picture> decode_pictures(const FillSpec& spec)
{
    // Filled in step with spec.images, since draw_page finds a box's picture by the same index.
    std::vector<Picture> pictures;
    for (const ImageBox& box : spec.images) {
        try {
            pictures.push_back(into_layout(load_picture_file(box.path, {}).picture, PixelLayout::Rgba8));
        } catch (const EngineError& error) {
            // A cancelled job must stay recognisable as such, so it is not rewrapped as an
            // unsupported picture.
            if (error.kind() == EngineError::Kind::Cancelled) throw;
            throw EngineError::unsupported("picture " + box.path.string() + ": " + error.payload());
        }
    }
    return pictures;
}

// One font for every text box: Helvetica, unless some text goes beyond Latin-1.
PdfFont text_font(const PageEditor& editor, const FillSpec& spec)
{
    std::vector<std::string> texts;
    for (const TextBox& box : spec.texts)
        texts.push_back(box.text);
    // All texts are judged together, so a single character that needs the system font switches
    // every box to it.
    std::optional<PdfFont> system = editor.system_font_if_needed(texts);
    return system ? std::move(*system) : editor.standard_font("Helvetica");
}

// Draws the page's boxes: shapes under pictures under text. Answers whether anything was added.
bool draw_page(const PageEditor& editor, const PdfPage& page, std::uint64_t number, float width, float height,
               const FillSpec& spec, const std::vector<Picture>& pictures, const PdfFont& font)
{
    bool drawn = false;
    for (const ShapeBox& shape : spec.shapes) {
        if (shape.page != number) continue;
        const Rgba colour = colour_of(shape.color);
        editor.add_path(page, fill_layout::shape_outline(shape, width, height),
                        fill_layout::shape_paint(shape, colour));
        drawn = true;
    }
    // Walked by index because the box and its decoded picture sit in two parallel lists.
    for (std::size_t i = 0; i < spec.images.size(); ++i) {
        if (spec.images[i].page != number) continue;
        const Picture& picture = pictures[i];
        editor.add_picture(page, picture,
                           fill_layout::picture_place(spec.images[i], width, height, picture.width, picture.height));
        drawn = true;
    }
    for (const TextBox& box : spec.texts) {
        if (box.page != number) continue;
        const Rgba colour = colour_of(box.color);
        // A box of nothing but blank lines yields no lines here and so does not mark the page as
        // drawn on.
        for (const fill_layout::TextLine& line : fill_layout::text_lines(box, width, height)) {
            pdfium::FPDF_PAGEOBJECT object = editor.add_text(page, font, box.size, line.text, colour);
            // The text is added without a position; this moves it to the left end of its baseline.
            editor.transform(object, pdfium::Matrix::translate(line.origin.x, line.origin.y));
            drawn = true;
        }
    }
    return drawn;
}

} // namespace

std::uint64_t last_drawn_page(const FillSpec& spec)
{
    // Stays 0 without boxes, which no real page uses as pages count from 1.
    std::uint64_t last = 0;
    for (const TextBox& box : spec.texts)
        last = std::max(last, box.page);
    for (const ImageBox& box : spec.images)
        last = std::max(last, box.page);
    for (const ShapeBox& box : spec.shapes)
        last = std::max(last, box.page);
    return last;
}

void fill_pdf(const std::filesystem::path& input, const std::filesystem::path& output, const FillSpec& spec,
              std::stop_token stop)
{
    // The session is declared before the document, and the document before the editor and pages,
    // so that they are destroyed in the reverse order.
    const pdfium::PdfiumSession session(std::move(stop));
    const pdfium::PdfDocument document(session, input);
    const PageEditor editor(document, "PDF edit failed: ");
    const int pages = document.page_count();
    check_pages(spec, pages);
    const std::vector<Picture> pictures = decode_pictures(spec);
    // The empty font is never used: draw_page reaches for the font only inside its loop over the
    // texts.
    const PdfFont font = spec.texts.empty() ? PdfFont{} : text_font(editor, spec);

    // One filler serves all pages because it gathers the names and radio groups found so far. It
    // refers to spec.values rather than copying it, so the spec must outlive it.
    pdf_forms::FieldFiller fields(document, spec.values);
    for (int index = 0; index < pages; ++index) {
        PdfPage page = document.load_page(index);
        bool drawn = false;
        {
            // This inner block ends the attachment before finish_page takes the page over;
            // detaching needs the page still open.
            const FormPage in_form(document, page);
            fields.fill_page(page.get());
            const float width = document.api().FPDF_GetPageWidthF(page.get());
            const float height = document.api().FPDF_GetPageHeightF(page.get());
            // Page indexes count from 0 here, but the boxes name pages from 1.
            drawn = draw_page(editor, page, static_cast<std::uint64_t>(index) + 1, width, height, spec, pictures, font);
        }
        // Setting field values does not count as drawing, so a page with only form changes skips
        // this step.
        if (drawn) editor.finish_page(std::move(page));
    }
    // Must come before saving, so that an unknown field name or radio value fails the job while no
    // output exists.
    fields.finish();
    editor.save_as(output);
}

} // namespace ruvo
