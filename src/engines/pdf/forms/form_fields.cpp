#include "engines/pdf/forms/form_fields.h"

#include <algorithm>
#include <unordered_map>

#include "core/error.h"
#include "engines/pdf/forms/form_page.h"
#include "engines/pdf/forms/widget.h"
#include "engines/pdf/pdfium/annot_strings.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

using pdfium::FPDF_ANNOTATION;
using pdfium::FPDF_FORMHANDLE;
using pdfium::PdfiumApi;

const char* kind_name(WidgetKind kind)
{
    switch (kind) {
    case WidgetKind::Text:
        return "text";
    case WidgetKind::CheckBox:
        return "checkbox";
    case WidgetKind::Radio:
        return "radio";
    case WidgetKind::Choice:
        return "choice";
    }
    return "text";
}

// One widget's contribution to its field's record.
FormField widget_entry(const PdfiumApi& api, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, FormWidget widget, int page)
{
    FormField entry{std::move(widget.name),          kind_name(widget.kind), std::nullopt, {}, page,
                    alternate_name(api, form, annot)};
    switch (widget.kind) {
    case WidgetKind::Text:
        // A rich-text field shows its /RV; its /V is only the plain fallback.
        if (is_rich_text(api, form, annot) && api.FPDFAnnot_HasKey(annot, "RV")) {
            entry.value = pdfium::annot_string(api, annot, "RV");
        } else {
            entry.value = field_value(api, form, annot);
        }
        break;
    case WidgetKind::CheckBox:
        // PDFium's own test, since the on-state of a check box may have any name.
        entry.value = api.FPDFAnnot_IsChecked(form, annot) ? "true" : "false";
        break;
    case WidgetKind::Radio: {
        // Each widget of a group exports its own value; the group's value is the one
        // of the widget that is on.
        const std::optional<std::string> exported = export_value(api, form, annot);
        if (exported) entry.options.push_back(*exported);
        if (api.FPDFAnnot_IsChecked(form, annot)) entry.value = exported ? exported : field_value(api, form, annot);
        break;
    }
    case WidgetKind::Choice: {
        const int count = api.FPDFAnnot_GetOptionCount(form, annot);
        for (int index = 0; index < count; ++index) {
            std::optional<std::string> label = option_label(api, form, annot, index);
            if (!label) continue;
            if (!entry.value && api.FPDFAnnot_IsOptionSelected(form, annot, index)) entry.value = *label;
            entry.options.push_back(std::move(*label));
        }
        break;
    }
    }
    return entry;
}

// Several widgets of one name make one record: the first widget gives its kind, page
// and choice options; radio widgets add their distinct export values; the first
// value and the first label found stay.
class FieldList
{
  public:
    void add(FormField entry)
    {
        const auto [found, inserted] = index_.try_emplace(entry.name, fields_.size());
        if (inserted) {
            fields_.push_back(std::move(entry));
            return;
        }
        FormField& record = fields_.at(found->second);
        if (entry.kind == "radio") {
            for (std::string& option : entry.options) {
                if (std::ranges::find(record.options, option) == record.options.end()) {
                    record.options.push_back(std::move(option));
                }
            }
        }
        if (!record.value) record.value = std::move(entry.value);
        if (!record.label) record.label = std::move(entry.label);
    }

    std::vector<FormField> take() && { return std::move(fields_); }

  private:
    std::vector<FormField> fields_;
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace

std::vector<FormField> list_form_fields(const std::filesystem::path& path, std::stop_token stop)
{
    ensure_file(path);
    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, path);
    const PdfiumApi& api = document.api();
    FieldList fields;
    if (document.form() == nullptr) return std::move(fields).take();

    // PDFium sets its form up on the first page read, in a time that grows with the
    // square of the form's fields (many minutes for a few hundred thousand) and that
    // nothing here can stop: the program reads forms in a worker that a stop kills.
    const int pages = document.page_count();
    for (int index = 0; index < pages; ++index) {
        if (stop.stop_requested()) throw EngineError::cancelled();
        const pdfium::PdfPage page = document.load_page(index);
        const FormPage in_form(document, page);
        const int annotations = api.FPDFPage_GetAnnotCount(page.get());
        for (int at = 0; at < annotations; ++at) {
            const PdfAnnotation annot = load_annotation(api, page.get(), at);
            std::optional<FormWidget> widget = read_form_widget(api, document.form(), annot.get());
            if (!widget) continue;
            fields.add(widget_entry(api, document.form(), annot.get(), std::move(*widget), index + 1));
        }
    }
    return std::move(fields).take();
}

nlohmann::ordered_json form_fields_json(const std::vector<FormField>& fields)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FormField& field : fields) {
        nlohmann::ordered_json record;
        record["name"] = field.name;
        record["kind"] = field.kind;
        record["value"] = field.value ? nlohmann::ordered_json(*field.value) : nlohmann::ordered_json(nullptr);
        record["options"] = field.options;
        record["page"] = field.page;
        record["label"] = field.label ? nlohmann::ordered_json(*field.label) : nlohmann::ordered_json(nullptr);
        list.push_back(std::move(record));
    }
    return list;
}

} // namespace ruvo
