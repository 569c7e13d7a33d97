#include "engines/docs/doc_options.h"

#include <nlohmann/json.hpp>

#include "engines/docs/libreoffice.h"
#include "error.h"
#include "json_options.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// The executed soffice must be a real program: the page's text alone never decides what runs.
void check_libreoffice_path(const std::filesystem::path& path)
{
    if (!is_soffice_path(path)) throw EngineError::invalid_options("the LibreOffice path must point to soffice");
    if (!path.is_absolute()) throw EngineError::invalid_options("the LibreOffice path must be a full path");
    if (!is_runnable_soffice(path)) {
        throw EngineError::invalid_options("the LibreOffice path must name an installed soffice program");
    }
}

} // namespace

std::optional<DocFormat> doc_format_from_name(std::string_view name)
{
    for (DocFormat format : all_doc_formats) {
        if (doc_format_extension(format) == name) return format;
    }
    return std::nullopt;
}

DocFormat read_doc_format(const json& value)
{
    std::array<std::string_view, all_doc_formats.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = doc_format_extension(all_doc_formats[i]);
    return all_doc_formats[json_options::read_variant(value, names, "enum DocFormat")];
}

DocOptions parse_doc_options(const json& options)
{
    if (!options.is_object()) json_options::invalid_type(options, "struct DocOptions");
    DocOptions result;
    const auto format = options.find("format");
    if (format == options.end()) throw EngineError::invalid_options("missing field `format`");
    result.format = read_doc_format(*format);
    if (const auto path = options.find("libreofficePath"); path != options.end() && !path->is_null()) {
        if (!path->is_string()) json_options::invalid_type(*path, "a string");
        result.libreoffice_path = std::filesystem::path(path->get<std::string>());
        check_libreoffice_path(*result.libreoffice_path);
    }
    return result;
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
    return "";
}

std::string_view pandoc_writer(DocFormat format)
{
    switch (format) {
    case DocFormat::md:
        return "markdown";
    case DocFormat::txt:
        return "plain";
    default:
        return doc_format_extension(format);
    }
}

std::optional<std::string_view> pandoc_reader(std::string_view extension)
{
    if (extension == "md" || extension == "markdown" || extension == "txt") return "markdown";
    if (extension == "html" || extension == "htm") return "html";
    for (std::string_view same : {"docx", "odt", "epub", "rtf"}) {
        if (extension == same) return same;
    }
    return std::nullopt;
}

} // namespace ruvo
