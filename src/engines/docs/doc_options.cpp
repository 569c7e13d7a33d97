#include "engines/docs/doc_options.h"

#include <nlohmann/json.hpp>

#include "engines/docs/libreoffice.h"
#include "error.h"

namespace ruvo {
namespace {

using nlohmann::json;

// The JSON value as the reader's messages describe it.
std::string describe(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
    }
}

[[noreturn]] void invalid_type(const json& value, std::string_view expected)
{
    throw EngineError::invalid_options("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

std::string accepted_names()
{
    std::string names;
    for (DocFormat format : all_doc_formats) {
        if (!names.empty()) names += ", ";
        names += "`" + std::string(doc_format_extension(format)) + "`";
    }
    return names;
}

// The executed soffice must be a real program: the page's text alone never decides what runs.
void check_libreoffice_path(const std::filesystem::path& path)
{
    if (!is_soffice_path(path)) throw EngineError::invalid_options("the LibreOffice path must point to soffice");
    if (!path.is_absolute()) throw EngineError::invalid_options("the LibreOffice path must be a full path");
    if (!is_runnable_soffice(path)) {
        throw EngineError::invalid_options("the LibreOffice path must name an installed soffice program");
    }
}

}  // namespace

std::optional<DocFormat> doc_format_from_name(std::string_view name)
{
    for (DocFormat format : all_doc_formats) {
        if (doc_format_extension(format) == name) return format;
    }
    return std::nullopt;
}

DocFormat read_doc_format(const json& value)
{
    if (!value.is_string()) invalid_type(value, "enum DocFormat");
    const auto& name = value.get_ref<const std::string&>();
    if (auto format = doc_format_from_name(name)) return *format;
    throw EngineError::invalid_options("unknown variant `" + name + "`, expected one of " + accepted_names());
}

DocOptions parse_doc_options(const json& options)
{
    if (!options.is_object()) invalid_type(options, "struct DocOptions");
    DocOptions result;
    const auto format = options.find("format");
    if (format == options.end()) throw EngineError::invalid_options("missing field `format`");
    result.format = read_doc_format(*format);
    if (const auto path = options.find("libreofficePath"); path != options.end() && !path->is_null()) {
        if (!path->is_string()) invalid_type(*path, "a string");
        result.libreoffice_path = std::filesystem::path(path->get<std::string>());
        check_libreoffice_path(*result.libreoffice_path);
    }
    return result;
}

std::string_view doc_format_extension(DocFormat format)
{
    switch (format) {
    case DocFormat::docx: return "docx";
    case DocFormat::odt: return "odt";
    case DocFormat::md: return "md";
    case DocFormat::html: return "html";
    case DocFormat::epub: return "epub";
    case DocFormat::rtf: return "rtf";
    case DocFormat::txt: return "txt";
    case DocFormat::pdf: return "pdf";
    case DocFormat::xlsx: return "xlsx";
    case DocFormat::ods: return "ods";
    case DocFormat::csv: return "csv";
    }
    return "";
}

std::string_view pandoc_writer(DocFormat format)
{
    switch (format) {
    case DocFormat::md: return "markdown";
    case DocFormat::txt: return "plain";
    default: return doc_format_extension(format);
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

}  // namespace ruvo
