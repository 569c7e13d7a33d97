#include "engines/pdf/text/page_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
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

// PDFium's text of a page takes a couple of hundred bytes for every character, and a
// few kilobytes of compressed content can hold millions of them: far more than any page
// a person reads, and more memory than a worker has. Pages of real documents hold a few
// thousand text objects, tens of thousands at the most (one per glyph, for some makers);
// past this bound the text is not read at all rather than drive the worker to its limit.
constexpr std::size_t kMostTextObjects = 200'000;
// One text object can hold millions of characters as well (a single TJ of millions of
// strings), and PDFium tells no object's characters before it makes the page's text.
// Reading the content took it about a dozen bytes a character, so what that reading
// took bounds them: past this (about five million characters, or points of paths) a
// page that draws any text is not read, rather than have its text take gigabytes for a
// minute.
constexpr std::uint64_t kMostParseBytes = std::uint64_t{64} << 20;
// FPDFPageObj_GetType's text objects.
constexpr int kTextObject = 1;

// The page's text objects, those inside its forms included, counted up to just past the bound.
std::size_t text_objects(const PdfiumApi& api, const PdfPage& page)
{
    std::size_t count = 0;
    std::vector<FPDF_PAGEOBJECT> forms;
    const auto look_at = [&](FPDF_PAGEOBJECT object) {
        const int type = api.FPDFPageObj_GetType(object);
        if (type == kTextObject) ++count;
        if (type == pdfium::FPDF_PAGEOBJ_FORM) forms.push_back(object);
    };
    const int top = api.FPDFPage_CountObjects(page.get());
    for (int index = 0; index < top && count <= kMostTextObjects; ++index)
        look_at(api.FPDFPage_GetObject(page.get(), index));
    while (!forms.empty() && count <= kMostTextObjects) {
        const FPDF_PAGEOBJECT form = forms.back();
        forms.pop_back();
        const int inside = api.FPDFFormObj_CountObjects(form);
        for (int index = 0; index < inside && count <= kMostTextObjects; ++index)
            look_at(api.FPDFFormObj_GetObject(form, static_cast<unsigned long>(index)));
    }
    return count;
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
    const std::size_t objects = text_objects(api, page);
    if (objects > kMostTextObjects || (objects > 0 && pdfium::page_parse_bytes(page) > kMostParseBytes))
        throw EngineError::message("this PDF needs more memory than the app allows");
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
