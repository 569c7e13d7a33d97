/*
 * Turns drawing requests into PDFium calls on one open document: text, pictures and paths become
 * page objects, and the whole document is then streamed into a file. LooseObject holds an object
 * under construction, so an error on the way destroys it; once inserted, it belongs to the page.
 * New objects reach the saved file only after finish_page has written the page's content, so the
 * order is draw, finish_page, save_as. The editor borrows the document and the API table, and both
 * must outlive it.
 */
#include "engines/pdf/pdfium/page_edit.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "core/error.h"
#include "engines/pdf/pdfium/picture_bitmap.h"
#include "fonts/system_fonts.h"
#include "fs/file_handle.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "text/utf8.h"

namespace ruvo::pdfium
{
namespace
{

// FPDF_SaveAsCopy's sink into one open file. PDFium's callback must not throw, so the
// first failure is kept and ends the save.
struct FileSink : FPDF_FILEWRITE {
    // Borrowed from the FileHandle in save_as, which closes it.
    int fd = -1;
    // Stays 0 while the writes succeed, which is how save_as tells a disk failure from one of
    // PDFium's own.
    int error = 0; // errno of the write that failed
};

int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size)
{
    // PDFium hands back the pointer given to FPDF_SaveAsCopy, so the downcast holds only for a
    // save started with a FileSink.
    auto* sink = static_cast<FileSink*>(self);
    if (write_fully(sink->fd, std::string_view(static_cast<const char*>(data), size))) return 1;
    // Kept at once, before another call can change errno.
    sink->error = errno;
    return 0;
}

// An object not yet handed to a page; destroyed when something fails before that.
class LooseObject
{
  public:
    // The handle may be null when PDFium could not create the object; callers test get() before
    // using it.
    LooseObject(FPDF_PAGEOBJECT object, const PdfiumApi& api) : object_(object), api_(api) {}
    LooseObject(const LooseObject&) = delete;
    LooseObject& operator=(const LooseObject&) = delete;
    ~LooseObject()
    {
        if (object_ != nullptr) api_.FPDFPageObj_Destroy(object_);
    }
    FPDF_PAGEOBJECT get() const { return object_; }
    // The returned pointer is borrowed: it is good only while the page keeps the object.
    FPDF_PAGEOBJECT insert_into(FPDF_PAGE page)
    {
        api_.FPDFPage_InsertObject(page, object_);
        // Emptied so that the destructor does not destroy what the page now owns.
        return std::exchange(object_, nullptr);
    }

  private:
    FPDF_PAGEOBJECT object_;
    const PdfiumApi& api_;
};

} // namespace

// Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
// bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
std::u16string pdf_wide_text(std::string_view utf8)
{
    std::u16string wide;
    for (char32_t code : decode_utf8(utf8)) {
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(code));
        }
    }
    return wide;
}

PageEditor::PageEditor(const PdfDocument& document, std::string failure_prefix)
    : PageEditor(document.api(), document.get(), std::move(failure_prefix))
{
}

PageEditor::PageEditor(const PdfiumApi& api, FPDF_DOCUMENT document, std::string failure_prefix)
    : document_(document), api_(api), prefix_(std::move(failure_prefix))
{
}

void PageEditor::fail(std::string_view what) const
{
    throw EngineError::message(prefix_ + std::string(what));
}

PdfFont PageEditor::standard_font(const char* name) const
{
    PdfFont font(api_.FPDFText_LoadStandardFont(document_, name), api_.FPDFFont_Close);
    if (!font) fail(std::string("could not load the font ") + name);
    return font;
}

std::optional<PdfFont> PageEditor::system_font_if_needed(std::span<const std::string> texts) const
{
    // Tested before the search, so texts that the standard fonts can write work on a system with
    // no usable font.
    if (!needs_system_font(texts)) return std::nullopt;
    const std::optional<std::filesystem::path> found = find_system_font();
    if (!found) throw EngineError::unsupported("no font found for this text");
    return truetype_font(*found);
}

PdfFont PageEditor::truetype_font(const std::filesystem::path& path) const
{
    std::string bytes;
    try {
        bytes = read_text_file(path);
    } catch (const EngineError& error) {
        // Rethrown to put the prefix before the I/O text; fail never returns, so past this point
        // `bytes` holds the file.
        fail(error.what());
    }
    PdfFont font(api_.FPDFText_LoadFont(document_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        static_cast<std::uint32_t>(bytes.size()), FPDF_FONT_TRUETYPE, 1),
                 api_.FPDFFont_Close);
    if (!font) fail("the font " + display_path(path.filename()) + " could not be used");
    return font;
}

FPDF_PAGEOBJECT PageEditor::add_text(const PdfPage& page, const PdfFont& font, float size, std::string_view text,
                                     Rgba colour) const
{
    LooseObject object(api_.FPDFPageObj_CreateTextObj(document_, font.get(), size), api_);
    if (object.get() == nullptr) fail("could not create a text object");
    const std::u16string wide = pdf_wide_text(text);
    // FPDF_WIDESTRING carries no length: c_str() supplies the 0 unit that ends the text.
    if (!api_.FPDFText_SetText(object.get(), reinterpret_cast<FPDF_WIDESTRING>(wide.c_str())))
        fail("could not set the text");
    // From here the page owns the object, so a failure to colour it must not destroy it.
    FPDF_PAGEOBJECT placed = object.insert_into(page.get());
    if (!api_.FPDFPageObj_SetFillColor(placed, colour.red, colour.green, colour.blue, colour.alpha))
        fail("could not set the text colour");
    return placed;
}

FPDF_PAGEOBJECT PageEditor::add_picture(const PdfPage& page, const Picture& rgba, const PageBox& place) const
{
    LooseObject object(api_.FPDFPageObj_NewImageObj(document_), api_);
    if (object.get() == nullptr) fail("could not create an image object");
    const PdfBitmap bitmap = bitmap_of_picture(api_, rgba, FPDFBitmap_BGRA);
    if (!bitmap) fail("could not make room for the picture");
    // FPDFImageObj_SetBitmap takes an array of pages; the address of this local serves as an array
    // of one.
    FPDF_PAGE target = page.get();
    if (!api_.FPDFImageObj_SetBitmap(&target, 1, object.get(), bitmap.get())) fail("could not store the picture");
    // An image fills the unit square, so the matrix scales by width and height and then moves it.
    // For left 50, bottom 100, right 250, top 200 it is (200, 0, 0, 100, 50, 100), which takes (1,
    // 1) to (250, 200).
    api_.FPDFPageObj_Transform(object.get(), place.right - place.left, 0, 0, place.top - place.bottom, place.left,
                               place.bottom);
    return object.insert_into(page.get());
}

// The path is finished before it is inserted, so a failing step leaves the page without a partial
// outline.
void PageEditor::add_path(const PdfPage& page, const PathOutline& outline, const PathPaint& paint) const
{
    LooseObject object(api_.FPDFPageObj_CreateNewPath(outline.start.x, outline.start.y), api_);
    if (object.get() == nullptr) fail("could not create a path object");
    FPDF_PAGEOBJECT path = object.get();
    if (paint.stroke && (!api_.FPDFPageObj_SetStrokeColor(path, paint.stroke->red, paint.stroke->green,
                                                          paint.stroke->blue, paint.stroke->alpha) ||
                         !api_.FPDFPageObj_SetStrokeWidth(path, paint.stroke_width)))
        fail("could not set the line colour or width");
    if (paint.fill &&
        !api_.FPDFPageObj_SetFillColor(path, paint.fill->red, paint.fill->green, paint.fill->blue, paint.fill->alpha))
        fail("could not set the fill colour");
    // Fill and outline are chosen together here: a path with neither colour is still inserted but
    // paints nothing.
    if (!api_.FPDFPath_SetDrawMode(path, paint.fill ? FPDF_FILLMODE_WINDING : FPDF_FILLMODE_NONE, paint.stroke ? 1 : 0))
        fail("could not set how the path is drawn");
    // Each segment starts where the last one ended, the first at outline.start, so the order of
    // the segments is the shape.
    for (const PathSegment& segment : outline.segments) {
        const bool drawn =
            segment.curve ? api_.FPDFPath_BezierTo(path, segment.control1.x, segment.control1.y, segment.control2.x,
                                                   segment.control2.y, segment.end.x, segment.end.y)
                          : api_.FPDFPath_LineTo(path, segment.end.x, segment.end.y);
        if (!drawn) fail("could not draw a path");
    }
    // Comes after the segments, since closing joins the current point to the start.
    if (outline.closed && !api_.FPDFPath_Close(path)) fail("could not close a path");
    object.insert_into(page.get());
}

PageBox PageEditor::bounds(FPDF_PAGEOBJECT object) const
{
    PageBox box;
    if (!api_.FPDFPageObj_GetBounds(object, &box.left, &box.bottom, &box.right, &box.top))
        fail("could not measure a page object");
    return box;
}

// Applied on top of the matrix the object already has, so calls add up: moving by 10 twice moves
// it by 20.
void PageEditor::transform(FPDF_PAGEOBJECT object, const Matrix& m) const
{
    api_.FPDFPageObj_Transform(object, m.a, m.b, m.c, m.d, m.e, m.f);
}

PageBox PageEditor::media_box(const PdfPage& page) const
{
    PageBox box;
    if (!api_.FPDFPage_GetMediaBox(page.get(), &box.left, &box.bottom, &box.right, &box.top))
        fail("a page has no readable media box");
    return box;
}

void PageEditor::set_media_and_crop_box(const PdfPage& page, const PageBox& box) const
{
    api_.FPDFPage_SetCropBox(page.get(), box.left, box.bottom, box.right, box.top);
    api_.FPDFPage_SetMediaBox(page.get(), box.left, box.bottom, box.right, box.top);
}

// Takes the page by value, so it is closed on return, also on failure; object pointers obtained
// from it are dead afterwards.
void PageEditor::finish_page(PdfPage page) const
{
    if (!api_.FPDFPage_GenerateContent(page.get())) fail("could not write the page's content");
}

// The file is emptied before PDFium writes, so `path` must not be the file the open document is
// still read from.
void PageEditor::save_as(const std::filesystem::path& path) const
{
    // A full disk is told as such, not as a failure of the edit.
    const auto write_failed = [this](int code) {
        if (is_out_of_space(code)) throw not_enough_space();
        fail(EngineError::io(code).what());
    };
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) write_failed(errno);
    FileSink sink;
    sink.version = 1;
    sink.WriteBlock = write_block;
    sink.fd = file.get();
    const bool saved = api_.FPDF_SaveAsCopy(document_, &sink, 0) != 0;
    // Checked before `saved`: a failed write also stops the save, and its errno says why.
    if (sink.error != 0) write_failed(sink.error);
    if (!saved) fail("the document could not be saved");
}

} // namespace ruvo::pdfium
