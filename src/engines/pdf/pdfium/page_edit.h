#pragma once
// Drawing onto the pages of an open document and saving it as a new file. Every
// engine failure here becomes EngineError::Message "{prefix}{what failed}", the prefix
// being the operation's own ("PDF edit failed: ", "crop failed: ").

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engines/pdf/pdfium/pdf_document.h"
#include "picture/picture.h"

namespace ruvo::pdfium
{

using PdfFont = Owned<FPDF_FONT>;

// A page box in PDF points.
struct PageBox {
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
    friend bool operator==(const PageBox&, const PageBox&) = default;
};

// An affine transform (a, b, c, d, e, f) as PDF writes it.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
};

struct Rgba {
    unsigned red = 0, green = 0, blue = 0, alpha = 255;
};

struct PathPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// A straight line to `end`, or a cubic Bezier curve through the two control points.
struct PathSegment {
    bool curve = false;
    PathPoint control1, control2, end;
};

struct PathOutline {
    PathPoint start;
    std::vector<PathSegment> segments;
    bool closed = false;
};

// How a path is painted: no stroke colour means no outline, no fill colour no fill
// (fill uses the nonzero winding rule).
struct PathPaint {
    std::optional<Rgba> stroke;
    float stroke_width = 1;
    std::optional<Rgba> fill;
};

// The UTF-8 text as PDFium's 0-terminated UTF-16; bad bytes become U+FFFD.
std::u16string pdf_wide_text(std::string_view utf8);

class PageEditor
{
  public:
    PageEditor(const PdfDocument& document, std::string failure_prefix);
    // A document made in memory (FPDF_CreateNewDocument), which the caller owns.
    PageEditor(const PdfiumApi& api, FPDF_DOCUMENT document, std::string failure_prefix);

    PdfFont standard_font(const char* name) const;
    // The whole TrueType file loaded into the document with CID encoding, so that every
    // character it has can be written; an unreadable file fails with the I/O text.
    PdfFont truetype_font(const std::filesystem::path& path) const;
    // The system font when some of the texts go beyond Latin-1, which the standard fonts
    // cannot write (EngineError::Unsupported "no font found for this text" when the
    // system has none); nothing when they do not.
    std::optional<PdfFont> system_font_if_needed(std::span<const std::string> texts) const;

    // A line of text at the page origin, above everything on the page, in `colour`.
    FPDF_PAGEOBJECT add_text(const PdfPage& page, const PdfFont& font, float size, std::string_view text,
                             Rgba colour) const;
    // The RGBA8 picture as an image object mapped onto the rectangle, above everything.
    FPDF_PAGEOBJECT add_picture(const PdfPage& page, const Picture& rgba, const PageBox& place) const;
    // The outline as a path object, above everything on the page.
    void add_path(const PdfPage& page, const PathOutline& outline, const PathPaint& paint) const;

    PageBox bounds(FPDF_PAGEOBJECT object) const;
    void transform(FPDF_PAGEOBJECT object, const Matrix& m) const;

    PageBox media_box(const PdfPage& page) const;
    void set_media_and_crop_box(const PdfPage& page, const PageBox& box) const;

    // Writes the page's new objects into its content and releases it.
    void finish_page(PdfPage page) const;
    // A complete rewrite of the document (not an incremental update) to `path`,
    // which is created or emptied.
    void save_as(const std::filesystem::path& path) const;

  private:
    [[noreturn]] void fail(std::string_view what) const;

    FPDF_DOCUMENT document_;
    const PdfiumApi& api_;
    std::string prefix_;
};

} // namespace ruvo::pdfium
