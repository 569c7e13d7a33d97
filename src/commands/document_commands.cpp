#include "commands/command_areas.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_install.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json detect_libreoffice_command(CommandCall& call)
{
    return nlohmann::ordered_json(detect_libreoffice(call.args.optional_path("custom")));
}

// Installs LibreOffice from the system's software store, with its progress to every window.
nlohmann::ordered_json install_libreoffice_command(CommandCall& call)
{
    const auto events = call.app.events;
    const auto found = run_blocking([&] {
        return install_libreoffice([&](const nlohmann::ordered_json& progress) {
            if (events) events->emit("libreoffice://progress", progress);
        });
    });
    return found ? nlohmann::ordered_json(found->string()) : nlohmann::ordered_json();
}

nlohmann::ordered_json can_install_libreoffice_command(CommandCall&)
{
    return run_blocking([] { return libreoffice_installable(); });
}

} // namespace

void add_document_commands(CommandTable& table)
{
    table.add_inline("detect_libreoffice", detect_libreoffice_command);
    table.add_task("install_libreoffice", install_libreoffice_command);
    table.add_task("can_install_libreoffice", can_install_libreoffice_command);
}

} // namespace ruvo
