/*
 * Reads form widgets through PDFium's C interface and returns plain C++ values. read_form_widget
 * decides whether an annotation is a fillable widget and gives its field name and kind; the other
 * readers then fetch values and labels for the same annotation. Their strings all pass through
 * read_wide_string, which drives PDFium's buffer-and-length calls.
 */
#include "engines/pdf/forms/widget.h"

#include "engines/pdf/pdfium/annot_strings.h"

namespace ruvo
{

using namespace pdfium;

namespace
{

// Folds the plain and XFA variants of a field into one kind, and combo and list boxes into Choice.
// Anything else, such as a push button or a signature, gives nothing, and callers skip it.
std::optional<WidgetKind> fillable_kind(int engine_kind)
{
    switch (engine_kind) {
    case FPDF_FORMFIELD_TEXTFIELD:
    case FPDF_FORMFIELD_XFA_TEXTFIELD:
        return WidgetKind::Text;
    case FPDF_FORMFIELD_CHECKBOX:
    case FPDF_FORMFIELD_XFA_CHECKBOX:
        return WidgetKind::CheckBox;
    case FPDF_FORMFIELD_RADIOBUTTON:
        return WidgetKind::Radio;
    case FPDF_FORMFIELD_COMBOBOX:
    case FPDF_FORMFIELD_LISTBOX:
    case FPDF_FORMFIELD_XFA_COMBOBOX:
    case FPDF_FORMFIELD_XFA_LISTBOX:
        return WidgetKind::Choice;
    default:
        return std::nullopt;
    }
}

} // namespace

PdfAnnotation load_annotation(const PdfiumApi& api, FPDF_PAGE page, int index)
{
    // The handle owns the annotation and closes it through PDFium, so it must go before its page
    // does.
    return PdfAnnotation(api.FPDFPage_GetAnnot(page, index), api.FPDFPage_CloseAnnot);
}

std::optional<FormWidget> read_form_widget(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot)
{
    // Checked first because every call below needs both handles.
    if (form == nullptr || annot == nullptr) return std::nullopt;
    const int subtype = api.FPDFAnnot_GetSubtype(annot);
    // Links, notes and other annotations share the page's list with widgets and are dropped here.
    if (subtype != FPDF_ANNOT_WIDGET && subtype != FPDF_ANNOT_XFAWIDGET) return std::nullopt;
    const std::optional<WidgetKind> kind = fillable_kind(api.FPDFAnnot_GetFormFieldType(form, annot));
    if (!kind) return std::nullopt;
    std::optional<std::string> name = read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetFormFieldName(form, annot, buffer, bytes);
    });
    // Values are matched to fields by name, so a widget whose name cannot be read is of no use.
    if (!name) return std::nullopt;
    return FormWidget{std::move(*name), *kind};
}

std::optional<std::string> alternate_name(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot)
{
    std::optional<std::string> name = read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetFormFieldAlternateName(form, annot, buffer, bytes);
    });
    // A name that is empty or only white space counts as none. Any other name is returned as it
    // stands, outer spaces included.
    if (name && name->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    return name;
}

std::optional<std::string> field_value(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot)
{
    return read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetFormFieldValue(form, annot, buffer, bytes);
    });
}

std::optional<std::string> export_value(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot)
{
    return read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetFormFieldExportValue(form, annot, buffer, bytes);
    });
}

std::optional<std::string> option_label(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index)
{
    return read_wide_string([&](FPDF_WCHAR* buffer, unsigned long bytes) {
        return api.FPDFAnnot_GetOptionLabel(form, annot, index, buffer, bytes);
    });
}

bool is_rich_text(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot)
{
    // The flags are a bit set, so this bit is tested alone, whatever others are set.
    return (api.FPDFAnnot_GetFormFieldFlags(form, annot) & rich_text_flag) != 0;
}

} // namespace ruvo
