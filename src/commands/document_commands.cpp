#include "commands/command_areas.h"
#include "engines/programs/libreoffice.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json detect_libreoffice_command(CommandCall& call)
{
    return nlohmann::ordered_json(detect_libreoffice(call.args.optional_path("custom")));
}

} // namespace

void add_document_commands(CommandTable& table)
{
    table.add_inline("detect_libreoffice", detect_libreoffice_command);
    table.add_not_available("install_libreoffice", Runs::Task);
}

} // namespace ruvo
