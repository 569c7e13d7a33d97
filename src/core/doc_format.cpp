/*
 * Maps document formats to their extensions and back, using one switch as the source of the names
 * for both directions.
 */
#include "core/doc_format.h"

#include <nlohmann/json.hpp>

#include "core/json_options.h"

namespace ruvo
{

DocFormat read_doc_format(const nlohmann::json& value)
{
    // The names are filled in the order of all_doc_formats, so the index read_variant returns for
    // a name also selects its format.
    std::array<std::string_view, all_doc_formats.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = doc_format_extension(all_doc_formats[i]);
    return all_doc_formats[json_options::read_variant(value, names, "enum DocFormat")];
}

std::string_view doc_format_extension(DocFormat format)
{
    switch (format) {
    case DocFormat::docx:
        return "docx";
    case DocFormat::odt:
        return "odt";
    case DocFormat::md:
        return "md";
    case DocFormat::html:
        return "html";
    case DocFormat::epub:
        return "epub";
    case DocFormat::rtf:
        return "rtf";
    case DocFormat::txt:
        return "txt";
    case DocFormat::pdf:
        return "pdf";
    case DocFormat::xlsx:
        return "xlsx";
    case DocFormat::ods:
        return "ods";
    case DocFormat::csv:
        return "csv";
    }
    // Reached only for a value that is no enumerator. With no default case above, compilers can
    // warn when a new format lacks its extension.
    return "";
}

} // namespace ruvo
