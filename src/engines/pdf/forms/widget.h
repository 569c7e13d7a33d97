#pragma once
// What an annotation is to the form: the field it is a widget of and that field's
// kind, read the same way by the listing and by the filling.

#include <optional>
#include <string>

#include "engines/pdf/pdfium/pdf_document.h"

namespace ruvo
{

// The kinds of field users can fill; push buttons, signatures and kinds PDFium does
// not know are no fillable field.
enum class WidgetKind { Text, CheckBox, Radio, Choice };

struct FormWidget {
    std::string name; // the field's full name, as PDFium reports it
    WidgetKind kind = WidgetKind::Text;
};

using PdfAnnotation = pdfium::Owned<pdfium::FPDF_ANNOTATION>;

// The page's annotation at the index, closed when dropped; empty when PDFium gives none.
PdfAnnotation load_annotation(const pdfium::PdfiumApi& api, pdfium::FPDF_PAGE page, int index);

// The fillable field the annotation is a widget of (AcroForm or XFA widget). Nothing
// for other annotations, for a document without a form (null form), for fields that
// are not fillable and for a widget whose field name cannot be read.
std::optional<FormWidget> read_form_widget(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form,
                                           pdfium::FPDF_ANNOTATION annot);

// The field's name for people (/TU, inherited from the parent field); nothing when it
// has none, or only white space.
std::optional<std::string> alternate_name(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form,
                                          pdfium::FPDF_ANNOTATION annot);

// The field's value (/V, inherited from the parent field); nothing when unreadable.
std::optional<std::string> field_value(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form,
                                       pdfium::FPDF_ANNOTATION annot);
// The value a check box or radio widget gives its field when it is on.
std::optional<std::string> export_value(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form,
                                        pdfium::FPDF_ANNOTATION annot);
// The label of a choice field's option at the 0-based index.
std::optional<std::string> option_label(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form,
                                        pdfium::FPDF_ANNOTATION annot, int index);

// Field flag 26 (counted from 1): the field's value is rich text, kept under /RV.
inline constexpr int rich_text_flag = 0x2000000;
bool is_rich_text(const pdfium::PdfiumApi& api, pdfium::FPDF_FORMHANDLE form, pdfium::FPDF_ANNOTATION annot);

} // namespace ruvo
