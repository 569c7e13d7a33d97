/*
 * Fills the form fields of a PDF through PDFium's form-fill calls, much as a user at a viewer
 * would. fill_page looks up a value for each widget by its field name and hands it to the setter
 * for the widget's kind. A setter leaves a widget that already has the value alone; otherwise it
 * focuses the widget, acts, drops the focus, reads the result back and dates the annotation only
 * if it matches. The names and radio choices met gather over the calls of fill_page, so finish
 * belongs after the last page. Failures throw at once, and widgets filled before them stay
 * changed.
 */
#include "engines/pdf/forms/fill_fields.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <set>

#include "core/error.h"
#include "engines/pdf/forms/widget.h"
#include "engines/pdf/pdfium/page_edit.h"
#include "text/utf8.h"

namespace ruvo::pdf_forms
{
namespace
{

constexpr int kSpaceKey = 0x20;
// Bit 13 of a text field's flags (1 << 12); set_text turns line breaks into spaces where it is not
// set.
constexpr int kMultiline = 0x1000;

[[noreturn]] void fail(const std::string& what)
{
    throw EngineError::message("PDF edit failed: " + what);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Line breaks as a text field keeps them ("\r") and as users send them ("\n", "\r\n")
// count the same.
std::string plain_breaks(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\r\n" must give one break, not two, so its "\n" is skipped: "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The annotation's modification date as PDF writes dates, in UTC.
std::u16string modification_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The text takes 23 characters for a four-digit year (2 for "D:", 14 digits, 7 for the zone),
    // so it fits with its ending null.
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "D:%Y%m%d%H%M%SZ00'00'", &utc);
    return pdfium::pdf_wide_text(text.data());
}

} // namespace

FieldFiller::FieldFiller(const pdfium::PdfDocument& document, const std::map<std::string, std::string>& values)
    : api_(document.api()), form_(document.form()), values_(values)
{
}

void FieldFiller::fill_page(FPDF_PAGE page)
{
    // Without a form nothing is filled here, and finish then reports the first name asked for as
    // missing.
    if (form_ == nullptr || values_.empty()) return;
    const int count = api_.FPDFPage_GetAnnotCount(page);
    for (int index = 0; index < count; ++index) {
        const PdfAnnotation widget = load_annotation(api_, page, index);
        if (!widget) continue;
        const std::optional<FormWidget> field = read_form_widget(api_, form_, widget.get());
        if (!field) continue;
        const std::string& name = field->name;
        const auto wanted = values_.find(name);
        if (wanted == values_.end()) continue;
        // Noted before the setter runs and kept across pages; several widgets may share one name,
        // and each gets the value.
        names_found_.insert(name);
        switch (field->kind) {
        case WidgetKind::Text:
            set_text(page, widget.get(), name, wanted->second);
            break;
        case WidgetKind::CheckBox:
            // Only the exact text "true" ticks the box; "True" or "1" clears it.
            set_check_box(page, widget.get(), name, wanted->second == "true");
            break;
        case WidgetKind::Radio:
            set_radio(page, widget.get(), name, wanted->second);
            break;
        case WidgetKind::Choice:
            set_choice(page, widget.get(), name, wanted->second);
            break;
        }
    }
}

void FieldFiller::finish() const
{
    for (const auto& [name, value] : values_) {
        if (!names_found_.contains(name))
            throw EngineError::invalid_options("this PDF has no field " + quoted(name) + " to fill in");
    }
    // The buttons of one radio field may lie on different pages, so only now is it certain that
    // none had the value asked for.
    for (const std::string& name : radios_asked_) {
        if (!radios_found_.contains(name))
            fail("the choice " + quoted(values_.at(name)) + " is not one of the field " + quoted(name));
    }
}

void FieldFiller::focus(FPDF_ANNOTATION widget, const std::string& name) const
{
    if (!api_.FORM_SetFocusedAnnot(form_, widget)) fail("the field " + quoted(name) + " cannot be filled in");
}

// Replaces the whole text of the field and returns what the field then holds, with plain breaks,
// so that callers can compare it with what they typed.
std::string FieldFiller::type_text(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name,
                                   const std::string& text) const
{
    focus(widget, name);
    api_.FORM_SelectAllText(form_, page);
    const std::u16string wide = pdfium::pdf_wide_text(text);
    api_.FORM_ReplaceSelection(form_, page, reinterpret_cast<pdfium::FPDF_WIDESTRING>(wide.c_str()));
    // PDFium commits the typed text to the field as the focus leaves it, so the value is read only
    // after this.
    api_.FORM_ForceToKillFocus(form_);
    return plain_breaks(field_value(api_, form_, widget).value_or(""));
}

// Types each distinct character alone and collects those that do not read back the same, in order
// of first appearance. This overwrites the field, so it suits only a caller that fails afterwards,
// as set_text does.
std::vector<std::string> FieldFiller::refused_characters(FPDF_PAGE page, FPDF_ANNOTATION widget,
                                                         const std::string& name, const std::string& text) const
{
    std::set<char32_t> tried;
    std::vector<std::string> refused;
    for (const char32_t code : decode_utf8(text)) {
        if (code == '\n' || !tried.insert(code).second) continue;
        std::string character;
        append_utf8(character, code);
        if (type_text(page, widget, name, character) != character) refused.push_back(character);
    }
    return refused;
}

void FieldFiller::set_text(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name,
                           const std::string& value) const
{
    // A field has no tab stops: a tab is typed as the space it stands for. A one-line
    // field cannot hold a line break; its lines go on one line, as a viewer would paste them.
    std::string typed = plain_breaks(value);
    std::replace(typed.begin(), typed.end(), '\t', ' ');
    if ((api_.FPDFAnnot_GetFormFieldFlags(form_, widget) & kMultiline) == 0)
        std::replace(typed.begin(), typed.end(), '\n', ' ');
    // An unchanged text is neither typed nor dated again.
    if (plain_breaks(field_value(api_, form_, widget).value_or("")) == typed) return;
    if (type_text(page, widget, name, typed) != typed) {
        // Tell characters the field's font cannot write from a field that takes no text
        // at all (read-only) or not this much of it.
        const std::vector<std::string> refused = refused_characters(page, widget, name, typed);
        // A read-only field refuses "x" as well, so its characters are not blamed. A text that is
        // merely too long has no refused characters and gets the general message too.
        if (!refused.empty() && type_text(page, widget, name, "x") == "x") {
            std::string list;
            for (const std::string& character : refused)
                list += (list.empty() ? "" : " ") + character;
            fail("the field " + quoted(name) + " cannot hold " + list);
        }
        fail("the field " + quoted(name) + " did not take the text (it may be read-only or shorter)");
    }
    mark_modified(widget, name);
}

void FieldFiller::mark_modified(FPDF_ANNOTATION widget, const std::string& name) const
{
    const std::u16string date = modification_date();
    if (!api_.FPDFAnnot_SetStringValue(widget, "M", reinterpret_cast<pdfium::FPDF_WIDESTRING>(date.c_str())))
        fail("the field " + quoted(name) + " could not be dated");
}

void FieldFiller::toggle(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name) const
{
    focus(widget, name);
    const bool pressed = api_.FORM_OnChar(form_, page, kSpaceKey, 0);
    // The focus is dropped before a refused key is reported, so a failure does not leave the
    // widget focused.
    api_.FORM_ForceToKillFocus(form_);
    if (!pressed) fail("the field " + quoted(name) + " cannot be switched");
}

void FieldFiller::set_check_box(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, bool checked) const
{
    // The space key flips the box whatever its state, so pressing it on a box already right would
    // undo it.
    if (static_cast<bool>(api_.FPDFAnnot_IsChecked(form_, widget)) == checked) return;
    toggle(page, widget, name);
    if (static_cast<bool>(api_.FPDFAnnot_IsChecked(form_, widget)) != checked)
        fail("the field " + quoted(name) + " cannot be switched");
    mark_modified(widget, name);
}

void FieldFiller::set_radio(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name, const std::string& value)
{
    radios_asked_.insert(name);
    // Another button of the same field may carry the value, so a mismatch is no failure yet;
    // finish decides.
    if (export_value(api_, form_, widget) != value) return;
    // Counted before the state is tested, so that a button already chosen is not reported as
    // missing.
    radios_found_.insert(name);
    if (api_.FPDFAnnot_IsChecked(form_, widget)) return;
    toggle(page, widget, name);
    if (!api_.FPDFAnnot_IsChecked(form_, widget)) fail("the field " + quoted(name) + " cannot be switched");
    mark_modified(widget, name);
}

void FieldFiller::set_choice(FPDF_PAGE page, FPDF_ANNOTATION widget, const std::string& name,
                             const std::string& value) const
{
    const int count = api_.FPDFAnnot_GetOptionCount(form_, widget);
    for (int index = 0; index < count; ++index) {
        // Options are matched by label, and the first with that label is taken.
        if (option_label(api_, form_, widget, index) != value) continue;
        if (api_.FPDFAnnot_IsOptionSelected(form_, widget, index)) return;
        focus(widget, name);
        const bool chosen = api_.FORM_SetIndexSelected(form_, page, index, 1);
        api_.FORM_ForceToKillFocus(form_);
        if (!chosen || !api_.FPDFAnnot_IsOptionSelected(form_, widget, index))
            fail("the field " + quoted(name) + " cannot be switched");
        mark_modified(widget, name);
        return;
    }
    // Unlike a radio button, the widget lists all its options itself, so a missing one is reported
    // here and not in finish.
    fail("the choice " + quoted(value) + " is not one of the field " + quoted(name));
}

} // namespace ruvo::pdf_forms
