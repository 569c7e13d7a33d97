#pragma once
// Form fields set the way a user at a viewer would set them: through PDFium's form-fill
// environment, so that the value lands on the field (the parent of its widgets) under
// its proper name and every widget gets an appearance that shows it.
//
// A requested value reads as the field listing shows it: "true" checks a check box
// (anything else unchecks it), a radio value is the export value of one of the group's
// widgets, a choice value is one option's label, a text field takes the text as is.
// A value a field cannot take fails with EngineError::Message "PDF edit failed: ...";
// a text with characters the field's font cannot write names them. Tabs are typed as
// spaces. A value for a name the form has no fillable field of fails the whole fill
// with EngineError::InvalidOptions naming it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engines/pdf/pdfium/pdf_document.h"

namespace ruvo::pdf_forms
{

using pdfium::FPDF_ANNOTATION;
using pdfium::FPDF_FORMHANDLE;
using pdfium::FPDF_PAGE;

class FieldFiller
{
  public:
    FieldFiller(const pdfium::PdfDocument& document, const std::map<std::string, std::string>& values);

    // Sets every widget of the page whose field is named in the values. The page must
    // be attached to the form (FormPage).
    void fill_page(FPDF_PAGE page);
    // After the last page: a name no page had a field of, and a radio group none of
    // whose widgets offered the requested value, fail here, as a field's widgets may be
    // spread over several pages.
    void finish() const;

  private:
    void set_text(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, const std::string& value) const;
    void set_check_box(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, bool checked) const;
    void set_radio(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, const std::string& value);
    void set_choice(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, const std::string& value) const;
    void toggle(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name) const;
    void focus(FPDF_ANNOTATION widget, const std::string& name) const;
    // Types the text over the field's value and answers the value the field kept.
    std::string type_text(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name,
                          const std::string& text) const;
    // The characters of the text that the field drops when each is typed alone, once each.
    std::vector<std::string> refused_characters(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name,
                                                const std::string& text) const;
    // Dates the widget a value was just given to, as viewers expect of a changed annotation.
    void mark_modified(FPDF_ANNOTATION widget, const std::string& name) const;

    const pdfium::PdfiumApi& api_;
    FPDF_FORMHANDLE form_;
    const std::map<std::string, std::string>& values_;
    std::set<std::string> names_found_;
    std::set<std::string> radios_asked_;
    std::set<std::string> radios_found_;
};

} // namespace ruvo::pdf_forms
