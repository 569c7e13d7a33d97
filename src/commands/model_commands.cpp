#include <stdexcept>

#include "commands/engine_commands.h"
#include "commands/events.h"
#include "engines/models.h"

namespace ruvo
{
namespace
{

ModelId read_model_id(const Args& args)
{
    return args.decode<ModelId>("id", [](const nlohmann::json& value) {
        if (!value.is_string()) throw std::invalid_argument(std::string("invalid type: ") + value.type_name() + ", expected a model name");
        const auto& name = value.get_ref<const std::string&>();
        if (auto id = parse_model_id(name)) return *id;
        throw std::invalid_argument("unknown variant `" + name +
                                    "`, expected one of `speechStandard`, `speechBetter`, `background`, `faces`, "
                                    "`upscale`, `assistant`");
    });
}

}  // namespace

nlohmann::ordered_json model_status_command(CommandCall&) { return model_status(); }

nlohmann::ordered_json download_model_command(CommandCall& call)
{
    const ModelId id = read_model_id(call.args);
    const auto events = call.app.events;
    download_model(id, [events](const std::string& event, const nlohmann::json& payload) {
        // The progress record's fields in their documented order.
        nlohmann::ordered_json ordered{{"id", payload.at("id")}, {"done", payload.at("done")}, {"total", payload.at("total")}};
        if (events) events->emit(event, ordered);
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

}  // namespace ruvo
