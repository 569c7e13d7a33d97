// Page numbers, a header and footer, a text watermark or a signature picture on every page.

#include "engines/pdf/ops/stamp.h"

#include <array>
#include <optional>
#include <vector>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/ops/stamp_layout.h"
#include "engines/pdf/own_page_resources.h"
#include "engines/pdf/pdfium/page_edit.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;
using namespace pdf_rules;

// The accepted spellings of "position". read_enum pairs this list with NumberPosition, so the two
// have to change together.
constexpr std::array<std::string_view, 6> kNumberPositions{"topLeft",    "topCenter",    "topRight",
                                                           "bottomLeft", "bottomCenter", "bottomRight"};

// Starts from a default-built PageNumbers and replaces only what the JSON gives, so the defaults
// for position, format and start live in the struct. Values are not judged here; StampOp::check
// does that.
PageNumbers read_page_numbers(const json& value)
{
    const Fields fields(value, "struct PageNumbers");
    PageNumbers numbers;
    if (const json* position = fields.optional("position"))
        numbers.position = read_enum<NumberPosition>(*position, kNumberPositions, "enum NumberPosition");
    numbers.format = fields.with_default("format", numbers.format, read_text);
    numbers.start = fields.with_default("start", numbers.start, read_u32);
    numbers.skip_first = fields.with_default("skipFirst", false, read_bool);
    return numbers;
}

TextWatermark read_watermark(const json& value)
{
    const Fields fields(value, "struct TextWatermark");
    TextWatermark watermark;
    watermark.text = read_text(fields.required("text"));
    watermark.opacity = fields.with_default("opacity", watermark.opacity, read_f32);
    return watermark;
}

// The image path, x and y must be given, while page and width may be left out. Page 0, the
// default, stands for the last page; signature_page resolves it once the page count is known.
Signature read_signature(const json& value)
{
    const Fields fields(value, "struct Signature");
    Signature signature;
    signature.image = deserialize_path(fields.required("image"));
    signature.page = fields.with_default("page", std::uint32_t{0}, read_u32);
    signature.x = read_f32(fields.required("x"));
    signature.y = read_f32(fields.required("y"));
    signature.width = fields.with_default("width", signature.width, read_f32);
    return signature;
}

// Each part may be absent, and an absent one is simply not drawn. A spec with no part at all is
// still read here and refused later by StampOp::check.
StampSpec read_stamp_spec(const json& value)
{
    const Fields fields(value, "struct StampSpec");
    StampSpec spec;
    spec.page_numbers = fields.optional("pageNumbers", read_page_numbers);
    spec.header = fields.optional("header", read_text);
    spec.footer = fields.optional("footer", read_text);
    spec.watermark = fields.optional("watermark", read_watermark);
    spec.signature = fields.optional("signature", read_signature);
    return spec;
}

using pdfium::PageEditor;
using pdfium::PdfFont;
using pdfium::PdfPage;
using pdfium::Rgba;
using stamp_layout::LineLayout;

constexpr Rgba kLineColour{90, 90, 90, 255};

// The font for header, footer and watermark: a system font once any of them goes
// beyond Latin-1, else the Helvetica every stamp loads for its page numbers.
std::optional<PdfFont> text_font(const PageEditor& editor, const StampSpec& spec)
{
    std::vector<std::string> texts;
    if (spec.header) texts.push_back(*spec.header);
    if (spec.footer) texts.push_back(*spec.footer);
    if (spec.watermark) texts.push_back(spec.watermark->text);
    return editor.system_font_if_needed(texts);
}

// Gives no picture when no signature is asked for. ensure_file stands outside the try, so its
// error goes out as it is, while a failure to load or convert is reworded to say that the
// signature image is at fault.
std::optional<Picture> signature_picture(const StampSpec& spec)
{
    if (!spec.signature) return std::nullopt;
    ensure_file(spec.signature->image);
    try {
        return into_layout(load_picture_file(spec.signature->image, {}).picture, PixelLayout::Rgba8);
    } catch (const EngineError& error) {
        // A cancelled job must stay Cancelled; without this rethrow it would be reported as an
        // unsupported image.
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        throw EngineError::unsupported("signature image: " + error.payload());
    }
}

// A page as the reader sees it: its size with the rotation applied, and the move back
// to the page's own coordinates that every mark takes last.
struct SeenPage {
    float width = 0;
    float height = 0;
    pdfium::Matrix to_page;
};

SeenPage seen_page(const pdfium::PdfDocument& document, const PdfPage& page)
{
    const pdfium::PdfiumApi& api = document.api();
    const float width = api.FPDF_GetPageWidthF(page.get());
    const float height = api.FPDF_GetPageHeightF(page.get());
    return {width, height, stamp_layout::seen_to_page(api.FPDFPage_GetRotation(page.get()), width, height)};
}

// The text is added first because its size is known only once PDFium has laid it out. The bounds
// must be read before the transforms, while the box still measures the unmoved, unrotated line.
// The line is then placed on the page as seen, and to_page is applied last because line_origin
// knows nothing of rotation.
void stamp_text_line(const PageEditor& editor, const PdfPage& page, const SeenPage& seen, const LineLayout& layout,
                     std::string_view text, NumberPosition position, const PdfFont& font)
{
    pdfium::FPDF_PAGEOBJECT line = editor.add_text(page, font, layout.size, text, kLineColour);
    const pdfium::PageBox box = editor.bounds(line);
    const auto at = stamp_layout::line_origin(position, seen.width, seen.height, layout.margin, box.right - box.left,
                                              box.top - box.bottom);
    editor.transform(line, pdfium::Matrix::translate(at.x, at.y));
    editor.transform(line, seen.to_page);
}

// The order of the moves matters: the text is centred on the origin, turned there, and only then
// carried to the middle of the page. Turning it after the move would swing it round the page
// corner instead of its own middle.
void stamp_watermark(const PageEditor& editor, const PdfPage& page, const SeenPage& seen, const LineLayout& layout,
                     const TextWatermark& watermark, const PdfFont& font)
{
    const float size = stamp_layout::watermark_size(layout.short_side, watermark.text);
    pdfium::FPDF_PAGEOBJECT line = editor.add_text(page, font, size, watermark.text,
                                                   {120, 120, 120, stamp_layout::watermark_alpha(watermark.opacity)});
    const pdfium::PageBox box = editor.bounds(line);
    editor.transform(line, pdfium::Matrix::translate(-(box.right - box.left) * 0.5, -(box.top - box.bottom) * 0.5));
    // A turn of 45 degrees anticlockwise: 0.70710677 is both the cosine and the sine, so the text
    // rises from lower left to upper right.
    editor.transform(line, {0.70710677, 0.70710677, -0.70710677, 0.70710677, 0, 0});
    editor.transform(line, pdfium::Matrix::translate(seen.width * 0.5, seen.height * 0.5));
    editor.transform(line, seen.to_page);
}

// Draws all the marks in one pass over the pages and saves once at the end. Fonts and the
// signature picture are loaded before the loop, so a picture that cannot be read stops the job
// before any page is touched.
void stamp_pdf(const PdfRun& job, const std::filesystem::path& output, const StampSpec& spec)
{
    // The marks are drawn on a copy whose pages no longer share resource dictionaries,
    // when the input has such pages (see own_page_resources.h).
    const WorkDir work;
    const std::filesystem::path own_resources = work.path() / "own resources.pdf";
    bool copied = false;
    std::optional<EngineError> unreadable;
    try {
        copied = give_pages_own_resources(job.input(), own_resources, job.stop);
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        // Kept rather than thrown, so that PDFium gets to open the input first and its own error
        // for a bad or locked file wins.
        unreadable = error;
    }
    const pdfium::PdfiumSession session(job.stop);
    // A file that is no PDF, or is locked, is named as PDFium names it.
    const pdfium::PdfDocument document(session, copied ? own_resources : job.input());
    // Reached only when PDFium could open a file that the resource step failed on. The job still
    // ends here, since drawing on pages that may share resources could spoil other pages. An Io
    // error goes out unchanged; the others get the edit prefix.
    if (unreadable) {
        const EngineError::Kind kind = unreadable->kind();
        if (kind == EngineError::Kind::Io) throw *unreadable;
        const bool plain = kind == EngineError::Kind::Message || kind == EngineError::Kind::Unsupported;
        throw EngineError::message("PDF edit failed: " +
                                   (plain ? unreadable->payload() : std::string(unreadable->what())));
    }
    const PageEditor editor(document, "PDF edit failed: ");
    const PdfFont helvetica = editor.standard_font("Helvetica");
    const std::optional<PdfFont> system_font = text_font(editor, spec);
    // Binds to one of the two fonts above without copying it, so both must live until the loop is
    // done.
    const PdfFont& font = system_font ? *system_font : helvetica;
    const std::optional<Picture> signature = signature_picture(spec);

    const int pages = document.page_count();
    const std::uint32_t signed_page = spec.signature ? stamp_layout::signature_page(*spec.signature, pages) : 0;
    for (int index = 0; index < pages; ++index) {
        PdfPage page = document.load_page(index);
        const SeenPage seen = seen_page(document, page);
        const LineLayout layout = stamp_layout::line_layout(seen.width, seen.height);
        if (spec.header) stamp_text_line(editor, page, seen, layout, *spec.header, NumberPosition::TopCenter, font);
        if (spec.footer) stamp_text_line(editor, page, seen, layout, *spec.footer, NumberPosition::BottomLeft, font);
        // With skip_first the first page gets no number, and page_number_text counts on that: it
        // takes one off the index, so the second page shows the start value.
        if (spec.page_numbers && !(index == 0 && spec.page_numbers->skip_first)) {
            stamp_text_line(editor, page, seen, layout,
                            stamp_layout::page_number_text(*spec.page_numbers, index, pages),
                            spec.page_numbers->position, helvetica);
        }
        if (spec.watermark) stamp_watermark(editor, page, seen, layout, *spec.watermark, font);
        // The index counts from 0 and signed_page from 1, so the third page matches when index is
        // 2.
        if (signature && static_cast<std::uint32_t>(index + 1) == signed_page) {
            const pdfium::FPDF_PAGEOBJECT picture =
                editor.add_picture(page, *signature,
                                   stamp_layout::signature_place(*spec.signature, seen.width, seen.height,
                                                                 signature->width, signature->height));
            editor.transform(picture, seen.to_page);
        }
        // The page is moved away here, so every mark has to be added before this call.
        editor.finish_page(std::move(page));
    }
    // A signature page past the end matched no page in the loop. Throwing before save_as means
    // that nothing is written to the output. The page number is widened to 64 bits so that a large
    // unsigned value is not compared as a negative one.
    if (spec.signature && static_cast<std::int64_t>(spec.signature->page) > pages)
        throw EngineError::invalid_options("this PDF has only " + std::to_string(pages) + " pages");
    editor.save_as(output);
}

// An absent text is fine; one that is present must be neither blank nor too long.
bool bad_header_text(const std::optional<std::string>& text)
{
    return text && (is_blank(*text) || longer_than(*text, 200));
}

} // namespace

StampOp StampOp::read(const Fields& fields)
{
    return StampOp{read_stamp_spec(fields.required("spec"))};
}

// Covers what can be judged from the options alone. Whether the signature's page exists depends on
// the page count, so stamp_pdf tests that.
void StampOp::check() const
{
    if (!spec.page_numbers && !spec.header && !spec.footer && !spec.watermark && !spec.signature)
        refuse("choose what to add");
    // Without {n} every page would carry the same text. {total} may be left out.
    if (spec.page_numbers &&
        (spec.page_numbers->format.find("{n}") == std::string::npos || longer_than(spec.page_numbers->format, 60)))
        refuse("the page number text must contain {n}");
    if (bad_header_text(spec.header) || bad_header_text(spec.footer))
        refuse("header and footer must be 1-200 characters");
    // The lowest opacity, 0.05, becomes an alpha of 13 out of 255 in watermark_alpha, so an
    // accepted watermark is never fully transparent.
    if (spec.watermark && (is_blank(spec.watermark->text) || longer_than(spec.watermark->text, 200) ||
                           !within(spec.watermark->opacity, 0.05F, 1.0F)))
        refuse("watermark text must be 1-200 characters, opacity 5-100%");
    // x, y and width are shares of the page, not points: on a page 600 points wide, the widths
    // allowed run from 12 to 600 points.
    if (spec.signature && (!is_fraction(spec.signature->x) || !is_fraction(spec.signature->y) ||
                           !within(spec.signature->width, 0.02F, 1.0F)))
        refuse("the signature must be on the page");
}

// stamp_pdf writes to the path that write_output hands to the lambda; the stem, suffix and
// extension given here only shape the output's name.
PdfOutputs StampOp::run(const PdfRun& job) const
{
    return {write_output(job, stamp_output_name(job.stem, spec), "pdf",
                         [&](const std::filesystem::path& temp) { stamp_pdf(job, temp, spec); })};
}

std::string stamp_output_name(std::string_view stem, const StampSpec& spec)
{
    // A signature decides the name whatever else is added. A watermark does so only without page
    // numbers, and all the rest, a header alone included, counts as numbered: a watermark with
    // page numbers on "report" gives "report (numbered)".
    const char* suffix = spec.signature ? "signed" : spec.watermark && !spec.page_numbers ? "watermarked" : "numbered";
    return std::string(stem) + " (" + suffix + ")";
}

} // namespace ruvo
