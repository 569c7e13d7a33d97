#pragma once
// An RGBA picture handed to PDFium as a bitmap of its own byte order.

#include "engines/pdf/pdfium/pdf_document.h"
#include "picture/picture.h"

namespace ruvo::pdfium
{

// A new bitmap of `format` (FPDFBitmap_BGRA or FPDFBitmap_BGRx) holding the Rgba8
// picture's pixels; empty when PDFium cannot make room for it.
PdfBitmap bitmap_of_picture(const PdfiumApi& api, const Picture& rgba, int format);

} // namespace ruvo::pdfium
