#pragma once
// The fields of a PDF's interactive form as the form-filling screen shows them: one
// record per field name, in the order their first widgets are met.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

struct FormField {
    std::string name;
    std::string kind;                 // "text", "checkbox", "radio" or "choice"
    std::optional<std::string> value; // "true"/"false" for a check box; nothing when there is none
    std::vector<std::string> options; // radio: the widgets' export values; choice: the option labels
    int page = 1;                     // 1-based page of the field's first widget
    // The name the form's author gave the field for people (its alternate name, /TU);
    // nothing when the form gives none.
    std::optional<std::string> label;

    bool operator==(const FormField&) const = default;
};

// Reads the form of the PDF at the path under the PDFium lock; only reads. A PDF
// without a form lists nothing. Fails with ensure_file's errors before PDFium is
// touched, and with the opening errors (a password-protected PDF among them). A stop
// is seen between pages.
std::vector<FormField> list_form_fields(const std::filesystem::path& path, std::stop_token stop = {});

// The records as the interface reads them: objects with the keys name, kind, value
// (null when none), options, page and label (null when none), in that order.
nlohmann::ordered_json form_fields_json(const std::vector<FormField>& fields);

} // namespace ruvo
