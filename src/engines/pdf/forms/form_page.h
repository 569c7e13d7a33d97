#pragma once
// A loaded page attached to the document's form. PDFium knows a widget's state
// (checked, export value) and lets it take focus and input only while its page is
// attached to the form environment, so form work reads and fills through this.

#include "engines/pdf/pdfium/pdf_document.h"

namespace ruvo
{

class FormPage
{
  public:
    // Attaches the page (which must outlive this) when the document has a form.
    FormPage(const pdfium::PdfDocument& document, const pdfium::PdfPage& page);
    // Detaches it again before the page is closed, as PDFium requires.
    ~FormPage();
    FormPage(const FormPage&) = delete;
    FormPage& operator=(const FormPage&) = delete;

  private:
    const pdfium::PdfiumApi& api_;
    pdfium::FPDF_FORMHANDLE form_;
    pdfium::FPDF_PAGE page_;
};

} // namespace ruvo
