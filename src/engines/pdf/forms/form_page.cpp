/*
 * Ties the attachment to the object's lifetime; for a document without a form both ends do
 * nothing.
 */
#include "engines/pdf/forms/form_page.h"

namespace ruvo
{

FormPage::FormPage(const pdfium::PdfDocument& document, const pdfium::PdfPage& page)
    : api_(document.api()), form_(document.form()), page_(page.get())
{
    if (form_ != nullptr) api_.FORM_OnAfterLoadPage(page_, form_);
}

FormPage::~FormPage()
{
    if (form_ != nullptr) api_.FORM_OnBeforeClosePage(page_, form_);
}

} // namespace ruvo
