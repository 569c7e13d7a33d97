#pragma once
// A page loaded with the document's form attached to it. PDFium knows a widget's
// state (checked, export value) and lets it be edited only while its page is
// attached to the form environment, so form work reads and fills through this.

#include "engines/pdf/pdfium/pdf_document.h"

namespace ruvo
{

class FormPage
{
  public:
    // The page at the 0-based index (EngineError::Unsupported when PDFium cannot load
    // it), attached to the document's form when the document has one.
    FormPage(const pdfium::PdfDocument& document, int index);
    // Detaches the form before the page is closed, as PDFium requires.
    ~FormPage();
    FormPage(const FormPage&) = delete;
    FormPage& operator=(const FormPage&) = delete;

    pdfium::FPDF_PAGE get() const noexcept { return page_.get(); }

  private:
    const pdfium::PdfiumApi& api_;
    pdfium::FPDF_FORMHANDLE form_;
    pdfium::PdfPage page_;
};

} // namespace ruvo
