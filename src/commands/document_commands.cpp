#include <filesystem>
#include <vector>

#include "commands/command_areas.h"
#include "engines/docs/doc_options.h"
#include "engines/docs/docs_job.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_install.h"
#include "engines/programs/program_service.h"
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

// The document screen's files and options as they stand before Start. pandoc's service
// holds about half a gigabyte, so it is not started with the program but here, when the
// chosen files will go through pandoc: the first conversion then does not wait for its
// start, which takes seconds.
nlohmann::ordered_json warm_up_docs_command(CommandCall& call)
{
    const std::vector<std::string> paths = call.args.paths("inputs");
    const DocOptions options = parse_doc_options(call.args.value("options"));
    const std::vector<std::filesystem::path> inputs(paths.begin(), paths.end());
    if (docs_jobs_run_pandoc(inputs, options)) ProgramService::pandoc().start_early();
    return nullptr;
}

} // namespace

void add_document_commands(CommandTable& table)
{
    table.add_inline("detect_libreoffice", detect_libreoffice_command);
    table.add_task("install_libreoffice", install_libreoffice_command);
    table.add_task("can_install_libreoffice", can_install_libreoffice_command);
    table.add_task("warm_up_docs", warm_up_docs_command);
}

} // namespace ruvo
