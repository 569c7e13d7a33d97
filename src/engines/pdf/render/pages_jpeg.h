#pragma once
// Every page of a PDF as a JPEG picture in a work folder, for text recognition.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_share.h"

namespace ruvo
{

// "p0001.jpg", "p0002.jpg", ...: four digits at least, more when the number needs them.
std::string page_picture_name(int page_number);

// A page just written as a picture. The page is still open, so its size and text can
// be read under the same hold of the PDFium lock.
struct DrawnPage {
    const std::filesystem::path& picture;
    int number; // 1-based
    int count;  // pages in the document
    int drawn;  // pages of the share drawn so far, this one included
    int of;     // pages in the share
    const pdfium::PdfDocument& document;
    const pdfium::PdfPage& page;
};
using PagePictureFn = std::function<void(const DrawnPage& drawn)>;

// Renders every page of the share (all of them unless told) at `dpi` and writes it as
// RGB JPEG of quality 85 into `folder`, one page at a time so that only one page bitmap
// is ever held. Blocking: holds the PDFium lock throughout. A stop request ends the work
// with Cancelled before the next page. Returns the pictures in page order (none for a
// PDF without pages or a share without any).
std::vector<std::filesystem::path> render_pages_jpeg(const std::filesystem::path& pdf,
                                                     const std::filesystem::path& folder, int dpi,
                                                     const PagePictureFn& page_written, std::stop_token stop,
                                                     PageShare share = {});

} // namespace ruvo
