#include "engines/pdf/text/page_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "platform/heap_in_use.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using pdfium::FPDF_PAGEOBJECT;
using pdfium::PdfDocument;
using pdfium::PdfiumApi;
using pdfium::PdfPage;
using pdfium::PdfTextPage;

// PDFium's text of a page takes a hundred bytes or more for every character, and a few
// kilobytes of compressed content can hold millions of them: far more than any page a
// person reads, and more memory than a worker has. Pages of real documents hold a few
// thousand text objects, tens of thousands at the most (one per glyph, for some makers);
// past this bound the text is not read at all rather than drive the worker to its limit.
constexpr std::size_t kMostTextObjects = 200'000;
// One text object can hold millions of characters as well (a single TJ of millions of
// strings), and PDFium tells no object's characters before it makes the page's text.
// Reading them took it about a dozen bytes a character, so what the page's text objects
// took bounds them: past this (about five million characters; a page of a paper holds a
// few thousand in well under a megabyte) the page's text is not read, rather than have it
// take gigabytes for a minute. What the page's drawing took (a chart of tens of thousands
// of points takes PDFium a hundred megabytes or more to read) is not the text's.
constexpr std::uint64_t kMostTextParseBytes = std::uint64_t{64} << 20;
// FPDFPageObj_GetType's text objects.
constexpr int kTextObject = 1;

// One object the page draws, and the form object that holds it (null on the page itself).
struct HeldObject {
    FPDF_PAGEOBJECT form;
    FPDF_PAGEOBJECT object;
};

// Calls `look_at` with each object the page draws, those inside its forms included,
// until it answers false.
template <typename LookAt> void walk_objects(const PdfiumApi& api, const PdfPage& page, LookAt look_at)
{
    std::vector<FPDF_PAGEOBJECT> forms;
    const auto visit = [&](FPDF_PAGEOBJECT form, FPDF_PAGEOBJECT object) {
        if (api.FPDFPageObj_GetType(object) == pdfium::FPDF_PAGEOBJ_FORM) forms.push_back(object);
        return look_at(HeldObject{form, object});
    };
    const int top = api.FPDFPage_CountObjects(page.get());
    for (int index = 0; index < top; ++index) {
        if (!visit(nullptr, api.FPDFPage_GetObject(page.get(), index))) return;
    }
    while (!forms.empty()) {
        const FPDF_PAGEOBJECT form = forms.back();
        forms.pop_back();
        const int inside = api.FPDFFormObj_CountObjects(form);
        for (int index = 0; index < inside; ++index) {
            if (!visit(form, api.FPDFFormObj_GetObject(form, static_cast<unsigned long>(index)))) return;
        }
    }
}

struct PageObjects {
    std::size_t text = 0; // counted up to just past the bound
    bool only_text = true;
};

PageObjects count_objects(const PdfiumApi& api, const PdfPage& page)
{
    PageObjects counted;
    walk_objects(api, page, [&](const HeldObject& held) {
        if (api.FPDFPageObj_GetType(held.object) == kTextObject)
            ++counted.text;
        else
            counted.only_text = false;
        return counted.text <= kMostTextObjects;
    });
    return counted;
}

// What the page's text objects took of the memory PDFium took to read the page: they are
// taken out of a second reading of it and freed, and what that gives back is counted.
// Every byte when the page cannot be read again.
std::uint64_t text_parse_bytes(const PdfiumApi& api, const PdfPage& page)
{
    const PdfPage copy = pdfium::reread_page(page);
    if (!copy) return pdfium::page_parse_bytes(page);
    std::vector<HeldObject> texts;
    walk_objects(api, copy, [&](const HeldObject& held) {
        if (api.FPDFPageObj_GetType(held.object) == kTextObject) texts.push_back(held);
        return true;
    });
    const std::uint64_t before = c_heap_in_use();
    for (const HeldObject& text : texts) {
        const bool taken = text.form == nullptr ? api.FPDFPage_RemoveObject(copy.get(), text.object)
                                                : api.FPDFFormObj_RemoveObject(text.form, text.object);
        if (taken) api.FPDFPageObj_Destroy(text.object);
    }
    const std::uint64_t after = c_heap_in_use();
    return before > after ? before - after : 0;
}

// Whether making the page's text would take more memory than any page's text does.
bool too_much_text(const PdfiumApi& api, const PdfPage& page)
{
    const PageObjects objects = count_objects(api, page);
    if (objects.text > kMostTextObjects) return true;
    if (objects.text == 0) return false;
    // What reading the page took is the most its text took: all of it on a page of text alone.
    const std::uint64_t parse_bytes = pdfium::page_parse_bytes(page);
    if (parse_bytes <= kMostTextParseBytes) return false;
    return objects.only_text || text_parse_bytes(api, page) > kMostTextParseBytes;
}

bool is_scalar_value(char32_t code)
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// UTF-16 to UTF-8; nothing at all when the units are not valid UTF-16.
std::string utf16_to_utf8(const std::vector<unsigned short>& units)
{
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return {};
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return {};
        }
        append_utf8(text, code);
    }
    return text;
}

std::string read_page_text(const PdfiumApi& api, const PdfPage& page)
{
    const PdfTextPage text_page = load_page_text(api, page);
    if (!text_page) return {};
    const double width = api.FPDF_GetPageWidthF(page.get());
    const double height = api.FPDF_GetPageHeightF(page.get());
    const int count = api.FPDFText_GetBoundedText(text_page.get(), 0, height, width, 0, nullptr, 0);
    if (count <= 0) return {};
    std::vector<unsigned short> units(static_cast<std::size_t>(count) + 1, 0);
    const int written =
        api.FPDFText_GetBoundedText(text_page.get(), 0, height, width, 0, units.data(), static_cast<int>(units.size()));
    units.resize(static_cast<std::size_t>(std::clamp(written, 0, count + 1)));
    while (!units.empty() && units.back() == 0)
        units.pop_back();
    return utf16_to_utf8(units);
}

std::vector<PageChar> read_page_chars(const PdfiumApi& api, const PdfPage& page)
{
    std::vector<PageChar> chars;
    const PdfTextPage text_page = load_page_text(api, page);
    if (!text_page) return chars;
    const int count = api.FPDFText_CountChars(text_page.get());
    for (int index = 0; index < count; ++index) {
        const char32_t code = api.FPDFText_GetUnicode(text_page.get(), index);
        if (!is_scalar_value(code)) continue;
        pdfium::FS_RECTF box{};
        if (!api.FPDFText_GetLooseCharBox(text_page.get(), index, &box)) continue;
        chars.push_back({code, std::min(box.left, box.right), std::max(box.left, box.right),
                         std::min(box.top, box.bottom), std::max(box.top, box.bottom)});
    }
    return chars;
}

template <typename ReadPage>
auto read_every_page(const std::filesystem::path& path, std::stop_token stop, ReadPage read_page)
{
    const pdfium::PdfiumSession session(stop);
    const PdfDocument document(session, path);
    const int pages = document.page_count();
    std::vector<decltype(read_page(document.api(), PdfPage()))> result;
    result.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int index = 0; index < pages; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const PdfPage page = document.load_page(index);
        result.push_back(read_page(document.api(), page));
    }
    return result;
}

} // namespace

PdfTextPage load_page_text(const PdfiumApi& api, const PdfPage& page)
{
    if (too_much_text(api, page)) throw EngineError::message("this PDF needs more memory than the app allows");
    return PdfTextPage(api.FPDFText_LoadPage(page.get()), api.FPDFText_ClosePage);
}

std::vector<std::string> page_texts(const std::filesystem::path& path, std::stop_token stop)
{
    return read_every_page(path, std::move(stop), read_page_text);
}

std::vector<std::vector<PageChar>> page_chars(const std::filesystem::path& path, std::stop_token stop)
{
    return read_every_page(path, std::move(stop), read_page_chars);
}

std::vector<PageChar> page_chars_of(const pdfium::PdfDocument& document, const pdfium::PdfPage& page)
{
    return read_page_chars(document.api(), page);
}

std::pair<std::vector<std::string>, std::vector<std::string>>
page_texts_pair(const std::filesystem::path& first, const std::filesystem::path& second, std::stop_token stop)
{
    std::vector<std::string> texts = page_texts(first, stop);
    return {std::move(texts), page_texts(second, stop)};
}

} // namespace ruvo
