#include "engines/pdf/forms/form_page.h"

namespace ruvo
{

FormPage::FormPage(const pdfium::PdfDocument& document, int index)
    : api_(document.api()), form_(document.form()), page_(document.load_page(index))
{
    if (form_ != nullptr) api_.FORM_OnAfterLoadPage(page_.get(), form_);
}

FormPage::~FormPage()
{
    if (form_ != nullptr) api_.FORM_OnBeforeClosePage(page_.get(), form_);
}

} // namespace ruvo
