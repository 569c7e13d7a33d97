#include "engines/docs/doc_options.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json_options.h"
#include "engines/programs/libreoffice.h"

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

} // namespace ruvo
