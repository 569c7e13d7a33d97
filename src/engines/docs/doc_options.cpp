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

// Only the text is checked here: a program that was removed since the user chose it
// must not block jobs that never run it (see check_configured_soffice).
void check_libreoffice_path(const std::filesystem::path& path)
{
    if (!is_soffice_path(path)) throw EngineError::invalid_options("the LibreOffice path must point to soffice");
    if (!path.is_absolute()) throw EngineError::invalid_options("the LibreOffice path must be a full path");
}

} // namespace

void check_configured_soffice(const std::optional<std::filesystem::path>& configured)
{
    if (!configured) return;
    std::error_code error;
    // A path that is gone is passed over for the standard places; one that names something
    // else than an installed soffice (a folder, a plain file, a link to another program) is
    // a mistake the user is told about.
    if (!std::filesystem::exists(*configured, error) || is_runnable_soffice(*configured)) return;
    throw EngineError::invalid_options("the LibreOffice path must name an installed soffice program");
}

DocOptions parse_doc_options(const json& options)
{
    const json_options::Fields fields(options, "struct DocOptions");
    DocOptions result;
    result.format = read_doc_format(fields.required("format"));
    if (const json* path = fields.optional("libreofficePath")) {
        result.libreoffice_path = std::filesystem::path(json_options::read_text(*path));
        check_libreoffice_path(*result.libreoffice_path);
    }
    return result;
}

} // namespace ruvo
