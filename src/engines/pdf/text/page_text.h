#pragma once
// The text layer of a PDF: the plain text of each page, and each page's characters
// with their boxes. Blocking reads that hold the PDFium lock throughout.

#include <filesystem>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engines/pdf/pdfium/pdf_document.h"

namespace ruvo
{

// One character of a page, its box in points from the page's bottom-left corner.
struct PageChar {
    char32_t ch = 0;
    float x0 = 0; // left, x0 <= x1
    float x1 = 0;
    float y0 = 0; // bottom, y0 <= y1
    float y1 = 0;
};

// PDFium's text of one page; empty when PDFium cannot make it. A page of far more text
// than any document holds (a few kilobytes of compressed content can hold millions of
// characters, and PDFium takes a hundred bytes or more for each) is refused before its
// text is made, with "this PDF needs more memory than the app allows": one of too many
// text objects, or one whose text objects took PDFium far more memory to read than any
// page's text does. What the rest of the page draws counts for nothing here: a page of
// tens of thousands of points is read like any other. Every read of a page's text goes
// through here.
pdfium::PdfTextPage load_page_text(const pdfium::PdfiumApi& api, const pdfium::PdfPage& page);

// One UTF-8 text per page, in page order; a page without text gives "".
// A page that PDFium cannot load fails the read (EngineError::Unsupported), so no
// caller goes on with part of a document; one of too much text fails it as load_page_text says.
std::vector<std::string> page_texts(const std::filesystem::path& path, std::stop_token stop = {});

// One list of characters per page, in PDFium's character order. Characters without
// a box and codes that are not Unicode scalar values are left out; white space and
// control characters are kept.
std::vector<std::vector<PageChar>> page_chars(const std::filesystem::path& path, std::stop_token stop = {});

// The characters of one page of a document already open, by the rules of page_chars:
// for callers that do more with each page under the same hold of the PDFium lock.
std::vector<PageChar> page_chars_of(const pdfium::PdfDocument& document, const pdfium::PdfPage& page);

// The page texts of both files; the second is not opened when the first fails.
std::pair<std::vector<std::string>, std::vector<std::string>>
page_texts_pair(const std::filesystem::path& first, const std::filesystem::path& second, std::stop_token stop = {});

} // namespace ruvo
