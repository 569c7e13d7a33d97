#pragma once
// Word of every page a document loads (pdf_document.h), so that a process doing PDF
// work for another can say which page it was on should PDFium end it.

#include <functional>

namespace ruvo::pdfium
{

// Called with the 1-based number of every page any document loads, before PDFium reads
// it. Set once, before any document is opened.
void watch_page_loads(std::function<void(int page)> loading);

} // namespace ruvo::pdfium
