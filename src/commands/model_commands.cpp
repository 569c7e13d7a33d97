/*
 * Lets the page list, download and remove models, with the model id decoded in one place for the
 * commands that need it.
 */
#include "commands/command_areas.h"
#include "core/events.h"
#include "engines/models/models.h"

namespace ruvo
{
namespace
{

ModelId read_model_id(const Args& args)
{
    return args.decode<ModelId>("id", model_id_from_json);
}

nlohmann::ordered_json model_status_command(CommandCall&)
{
    return model_status();
}

nlohmann::ordered_json download_model_command(CommandCall& call)
{
    const ModelId id = read_model_id(call.args);
    // The callback holds its own copy of the events pointer, so it does not reach back into the
    // call. Without events, progress is dropped and the download still runs.
    download_model(id, [events = call.app.events](const std::string& event, const nlohmann::ordered_json& payload) {
        if (events) events->emit(event, payload);
    });
    return nullptr;
}

nlohmann::ordered_json remove_model_command(CommandCall& call)
{
    remove_model(read_model_id(call.args));
    return nullptr;
}

nlohmann::ordered_json cancel_model_download_command(CommandCall&)
{
    cancel_model_downloads();
    return nullptr;
}

} // namespace

void add_model_commands(CommandTable& table)
{
    table.add_inline("model_status", model_status_command);
    // The one task here: an inline download would hold up the caller, and with it the cancel
    // command.
    table.add_task("download_model", download_model_command);
    table.add_inline("remove_model", remove_model_command);
    table.add_inline("cancel_model_download", cancel_model_download_command);
}

} // namespace ruvo
