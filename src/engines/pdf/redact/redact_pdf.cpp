#include "engines/pdf/redact/redact_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/error.h"
#include "engines/pdf/forms/form_page.h"
#include "engines/pdf/forms/widget.h"
#include "engines/pdf/pdfium/annot_strings.h"
#include "engines/pdf/qpdf_objects.h"
#include "engines/pdf/redact/carried_terms.h"
#include "engines/pdf/redact/changed_areas.h"
#include "engines/pdf/redact/split_words.h"
#include "engines/pdf/redact/unseen_drawings.h"
#include "engines/pdf/text/page_text.h"
#include "fs/outputs.h"
#include "picture/picture.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using pdfium::FPDF_DOCUMENT;
using pdfium::FPDF_SCHHANDLE;
using pdfium::FPDF_TEXTPAGE;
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

// A term as both searches take it: UTF-16 for the engine, folded UTF-32 for ours.
struct SearchTerm {
    std::u16string wide;
    std::u32string folded;
};

// The boxes of characters [first, first + count) of the text layer.
void add_boxes(const PdfiumApi& api, FPDF_TEXTPAGE text, int first, int count, PageHits& hits, int index)
{
    // A hit that cannot be located would stay readable in the page's picture.
    const int rects = api.FPDFText_CountRects(text, first, count);
    if (rects <= 0) fail("a hit on " + page_name(index) + " could not be located");
    for (int r = 0; r < rects; ++r) {
        double left = 0, top = 0, right = 0, bottom = 0;
        if (!api.FPDFText_GetRect(text, r, &left, &top, &right, &bottom))
            fail("a hit on " + page_name(index) + " could not be located");
        hits.boxes.push_back({static_cast<float>(std::min(left, right)), static_cast<float>(std::min(top, bottom)),
                              static_cast<float>(std::max(left, right)), static_cast<float>(std::max(top, bottom))});
    }
}

std::vector<LayerChar> page_chars(const PdfiumApi& api, FPDF_TEXTPAGE text)
{
    std::vector<LayerChar> chars(static_cast<std::size_t>(std::max(api.FPDFText_CountChars(text), 0)));
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int at = static_cast<int>(i);
        chars[i] = {static_cast<char32_t>(api.FPDFText_GetUnicode(text, at)), api.FPDFText_IsGenerated(text, at) == 1,
                    api.FPDFText_IsHyphen(text, at) == 1};
    }
    return chars;
}

// The matches on the page and, when `located`, their boxes.
PageHits find_hits(const PdfiumApi& api, const PdfPage& page, const std::vector<SearchTerm>& terms, int index,
                   bool located = true)
{
    const pdfium::PdfTextPage text = load_page_text(api, page);
    if (!text) fail("the text of " + page_name(index) + " could not be read");
    PageHits hits;
    for (const SearchTerm& term : terms) {
        const pdfium::Owned<FPDF_SCHHANDLE> search(
            api.FPDFText_FindStart(text.get(), reinterpret_cast<FPDF_WIDESTRING>(term.wide.c_str()), 0, 0),
            api.FPDFText_FindClose);
        if (!search) fail("the text of " + page_name(index) + " could not be searched");
        while (api.FPDFText_FindNext(search.get())) {
            ++hits.matches;
            if (located)
                add_boxes(api, text.get(), api.FPDFText_GetSchResultIndex(search.get()),
                          api.FPDFText_GetSchCount(search.get()), hits, index);
        }
    }
    // Words a line-end hyphen splits, which the engine's search passes over.
    const std::vector<LayerChar> chars = page_chars(api, text.get());
    for (const SearchTerm& term : terms) {
        for (const LayerRange& range : matches_across_hyphens(chars, term.folded)) {
            ++hits.matches;
            if (located) add_boxes(api, text.get(), range.first, range.count, hits, index);
        }
    }
    return hits;
}

// The texts of an annotation that need not be drawn: a note's contents, its author and
// subject, a field's name and value. A term in any of them makes its page a picture,
// so that they do not outlive the redaction.
std::uint64_t annotation_text_matches(const PdfDocument& document, const PdfPage& page,
                                      const std::vector<SearchTerm>& terms)
{
    const PdfiumApi& api = document.api();
    std::uint64_t matches = 0;
    const auto count = [&](const std::optional<std::string>& text) {
        if (!text) return;
        for (const SearchTerm& term : terms)
            matches += count_matches(*text, term.folded);
    };
    const int annotations = api.FPDFPage_GetAnnotCount(page.get());
    for (int i = 0; i < annotations; ++i) {
        const PdfAnnotation annot = load_annotation(api, page.get(), i);
        if (!annot) continue;
        for (const char* key : {"Contents", "T", "TU", "TM", "Subj", "RC", "NM", "V", "DV", "RV", "CA"})
            count(pdfium::annot_string(api, annot.get(), key));
        if (document.form() == nullptr) continue;
        count(field_value(api, document.form(), annot.get()));
        count(pdfium::read_wide_string([&](pdfium::FPDF_WCHAR* buffer, unsigned long bytes) {
            return api.FPDFAnnot_GetFormFieldName(document.form(), annot.get(), buffer, bytes);
        }));
    }
    return matches;
}

// Merges what the annotations and form fields draw into the page's own content, so
// that their text is searched and drawn like the page's; the page is loaded anew to
// see it. Annotations that are not shown on screen stay out of the content (and out of
// the page's picture). The matches in the texts they keep undrawn are added to
// `matches` when it is given.
PdfPage flatten_annotations(const PdfDocument& document, PdfPage page, int index, const std::vector<SearchTerm>& terms,
                            std::uint64_t* matches = nullptr)
{
    const PdfiumApi& api = document.api();
    if (api.FPDFPage_GetAnnotCount(page.get()) <= 0) return page;
    {
        // Attached to the form, fields without an appearance of their own get one.
        const FormPage attached(document, page);
        if (matches != nullptr) *matches += annotation_text_matches(document, page, terms);
    }
    constexpr int kForDisplay = 0;
    constexpr int kFlattenFailed = 0;
    if (api.FPDFPage_Flatten(page.get(), kForDisplay) == kFlattenFailed)
        fail("the annotations of " + page_name(index) + " could not be read");
    page.reset();
    return as_redaction_failure([&] { return document.load_page(index); });
}

// The page drawn 200 dots per inch wide, annotations included, as 8-bit RGBA.
Picture page_picture(const PdfDocument& document, const PdfPage& page, int index)
{
    const PdfiumApi& api = document.api();
    return as_redaction_failure([&] {
        const std::uint32_t pixels_wide =
            pdfium::scaled_size(api.FPDF_GetPageWidthF(page.get()), api.FPDF_GetPageHeightF(page.get()), dots_per_point)
                .width;
        const pdfium::RenderedPage rendered =
            pdfium::render_page(document, page, pdfium::scale_for_width(document, page, pixels_wide), index + 1);
        const RgbaView& view = rendered.view();
        Picture copy = Picture::blank(view.width, view.height, PixelLayout::Rgba8);
        for (std::uint32_t y = 0; y < view.height; ++y)
            std::memcpy(copy.row<std::uint8_t>(y).data(), view.row(y), copy.row_samples());
        return copy;
    });
}

void paint_black(Picture& picture, const PixelRect& cover)
{
    for (std::uint32_t y = cover.top; y < cover.bottom; ++y) {
        std::uint8_t* row = picture.row<std::uint8_t>(y).data();
        for (std::uint32_t x = cover.left; x < cover.right; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = 255;
        }
    }
}

// The page's picture with every hit and every area in `covered` painted black, on a
// new page of the same visible size at the end of `target`.
void append_flattened(const PdfDocument& source, const PdfPage& page, Picture picture,
                      const std::vector<PageBox>& boxes, const std::vector<PixelRect>& covered, FPDF_DOCUMENT target,
                      const pdfium::PageEditor& editor, int index)
{
    const PdfiumApi& api = source.api();
    const float width = api.FPDF_GetPageWidthF(page.get());
    const float height = api.FPDF_GetPageHeightF(page.get());
    for (const PageBox& box : boxes)
        paint_black(picture, hit_pixels(source, page, box, {picture.width, picture.height}));
    for (const PixelRect& area : covered)
        paint_black(picture, area);
    PdfPage flat(api.FPDFPage_New(target, api.FPDF_GetPageCount(target), width, height), api.FPDF_ClosePage);
    if (!flat) fail("could not make a new " + page_name(index));
    editor.add_picture(flat, picture, {0, 0, width, height});
    editor.finish_page(std::move(flat));
}

// Files attached to the page's notes leave with it as the document's own attachments
// do: a page is copied without its file-attachment annotations.
void drop_attached_files(const PdfDocument& document, int index)
{
    const PdfiumApi& api = document.api();
    const PdfPage page = as_redaction_failure([&] { return document.load_page(index); });
    for (int i = api.FPDFPage_GetAnnotCount(page.get()) - 1; i >= 0; --i) {
        const bool attachment = [&] {
            const PdfAnnotation annot = load_annotation(api, page.get(), i);
            return annot && api.FPDFAnnot_GetSubtype(annot.get()) == pdfium::FPDF_ANNOT_FILEATTACHMENT;
        }();
        if (attachment && !api.FPDFPage_RemoveAnnot(page.get(), i))
            fail("the attached files of " + page_name(index) + " could not be left out");
    }
}

// What the unseen drawings hold as drawn text, each searched on its own page of the
// working copy.
struct UnseenHits {
    std::vector<std::uint64_t> matches;
    // Whether the drawing holds a term, as drawn text or in its strings and comments.
    std::vector<bool> holds_term;

    std::uint64_t matches_on(const CarriedTerms& carried, int page) const
    {
        std::uint64_t count = 0;
        for (const std::size_t drawing : carried.unseen_on_page[static_cast<std::size_t>(page)])
            count += matches[drawing];
        return count;
    }

    bool covers(const CarriedTerms& carried, int page) const
    {
        const auto& drawings = carried.unseen_on_page[static_cast<std::size_t>(page)];
        return std::any_of(drawings.begin(), drawings.end(), [&](std::size_t drawing) { return holds_term[drawing]; });
    }

    // The drawings that hold a term.
    std::vector<std::string> holding(const CarriedTerms& carried) const
    {
        std::vector<std::string> references;
        for (std::size_t drawing = 0; drawing < holds_term.size(); ++drawing)
            if (holds_term[drawing]) references.push_back(carried.unseen[drawing].reference);
        return references;
    }
};

UnseenHits search_unseen_drawings(const PdfDocument& source, const CarriedTerms& carried,
                                  const std::vector<SearchTerm>& terms, std::stop_token stop)
{
    const int pages = static_cast<int>(carried.matches.size());
    // A drawing is named in errors by the first page that reaches it.
    std::vector<int> first_page(carried.unseen.size(), 0);
    for (int page = pages - 1; page >= 0; --page)
        for (const std::size_t drawing : carried.unseen_on_page[static_cast<std::size_t>(page)])
            first_page[drawing] = page;
    UnseenHits hits;
    for (std::size_t drawing = 0; drawing < carried.unseen.size(); ++drawing) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const PdfPage page = [&] {
            try {
                return source.load_page(pages + static_cast<int>(drawing));
            } catch (const EngineError& error) {
                if (error.kind() == EngineError::Kind::Cancelled) throw;
                fail("the drawings of " + page_name(first_page[drawing]) + " could not be searched");
            }
        }();
        // Where a drawing's words lie on the page is found by drawing it (areas_drawn_by_emptied).
        hits.matches.push_back(find_hits(source.api(), page, terms, first_page[drawing], false).matches);
        hits.holds_term.push_back(hits.matches.back() > 0 || carried.unseen[drawing].matches > 0);
    }
    return hits;
}

// The places on the page's picture where the drawings that hold a term draw: where it
// differs from the picture of the same page with those drawings emptied.
std::vector<PixelRect> areas_drawn_by_emptied(const Picture& drawn, const PdfDocument& emptied,
                                              const std::vector<SearchTerm>& terms, int index)
{
    const PdfPage without =
        flatten_annotations(emptied, as_redaction_failure([&] { return emptied.load_page(index); }), index, terms);
    const Picture undrawn = page_picture(emptied, without, index);
    if (drawn.width != undrawn.width || drawn.height != undrawn.height)
        fail("a hit on " + page_name(index) + " could not be located");
    return changed_areas(drawn, undrawn, static_cast<std::uint32_t>(std::ceil(padding * dots_per_point)));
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
    std::vector<SearchTerm> search;
    std::vector<std::u32string> folded;
    for (const std::string& term : redaction_search_list(terms)) {
        search.push_back({pdfium::pdf_wide_text(term), folded_term(term)});
        folded.push_back(search.back().folded);
    }
    // What the pages carry beyond what they draw is read before the engine is taken, so
    // that no other PDF work waits for it; so is the copy the pages are read from.
    const WorkDir work;
    std::optional<CarriedTerms> carried;
    std::filesystem::path readable = input;
    std::optional<EngineError> unreadable;
    try {
        carried = read_carried_terms(input, folded, stop);
        const nlohmann::json update = working_copy_update(carried->objects, carried->unseen);
        if (!update.is_null()) {
            write_updated_pdf(input, update, work.path() / "working.pdf", stop);
            readable = work.path() / "working.pdf";
        }
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        unreadable = error;
    }

    const pdfium::PdfiumSession session(stop);
    // Pages are searched and drawn from one copy, whose annotations are merged into
    // them on the way; pages without a hit are carried over from the other, untouched.
    const PdfDocument source(session, readable);
    const PdfDocument untouched(session, readable);
    const PdfiumApi& api = session.api();
    const pdfium::Owned<FPDF_DOCUMENT> target(api.FPDF_CreateNewDocument(), api.FPDF_CloseDocument);
    if (!target) throw EngineError::message(pdfium::engine_error_description(api.FPDF_GetLastError()));
    const pdfium::PageEditor editor(api, target.get(), failure_prefix);
    // A file that is no PDF, or is locked, is named as the engine names it; one the
    // engine reads but qpdf does not cannot be searched whole.
    if (unreadable) {
        if (unreadable->kind() == EngineError::Kind::Io) throw *unreadable; // a full disk stays one
        as_redaction_failure([&] { throw *unreadable; });
    }

    const int pages = static_cast<int>(carried->matches.size());
    if (source.page_count() != pages + static_cast<int>(carried->unseen.size()))
        fail("the pages could not all be searched");
    const UnseenHits unseen = search_unseen_drawings(source, *carried, search, stop);
    // The copy in which the drawings that hold a term draw nothing, written while the
    // engine is held: only documents whose drawings hold a term need it.
    std::optional<PdfDocument> emptied;
    if (const std::vector<std::string> holding = unseen.holding(*carried); !holding.empty()) {
        const std::filesystem::path path = work.path() / "emptied.pdf";
        as_redaction_failure(
            [&] { write_updated_pdf(input, emptied_drawings_update(carried->objects, holding), path, stop); });
        emptied.emplace(session, path);
    }
    std::uint64_t matches = 0;
    for (int index = 0; index < pages; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        std::uint64_t annotation_matches = 0;
        const PdfPage page = flatten_annotations(source, as_redaction_failure([&] { return source.load_page(index); }),
                                                 index, search, &annotation_matches);
        PageHits hits = find_hits(api, page, search, index);
        hits.matches += annotation_matches + unseen.matches_on(*carried, index);
        // What the page carries holds again the words it draws: it is counted only
        // when nothing drawn was found.
        const std::uint64_t page_matches = hits.matches > 0 ? hits.matches : carried->matches[index];
        matches += page_matches;
        if (page_matches > 0) {
            Picture picture = page_picture(source, page, index);
            const std::vector<PixelRect> covered = unseen.covers(*carried, index)
                                                       ? areas_drawn_by_emptied(picture, *emptied, search, index)
                                                       : std::vector<PixelRect>();
            append_flattened(source, page, std::move(picture), hits.boxes, covered, target.get(), editor, index);
        } else {
            drop_attached_files(untouched, index);
            if (!api.FPDF_ImportPagesByIndex(target.get(), untouched.get(), &index, 1,
                                             api.FPDF_GetPageCount(target.get())))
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
