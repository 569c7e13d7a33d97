/*
 * Adds four inline commands that each read their arguments, call one platform or state function
 * and turn its result into JSON.
 */
#include <filesystem>
#include <vector>

#include "commands/command_areas.h"
#include "platform/input_files.h"
#include "state/intent.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json path_list_json(const std::vector<std::filesystem::path>& paths)
{
    // Made as an array from the start, so that an empty list is answered as [] rather than null.
    auto out = nlohmann::ordered_json::array();
    for (const auto& path : paths)
        out.push_back(path.string());
    return out;
}

nlohmann::ordered_json expand_inputs_command(CommandCall& call)
{
    const auto paths = call.args.paths("paths");
    const bool recursive = call.args.boolean("recursive");
    return path_list_json(expand_inputs(paths, recursive));
}

nlohmann::ordered_json default_output_dir_command(CommandCall&)
{
    return default_output_dir().string();
}

nlohmann::ordered_json file_size_command(CommandCall& call)
{
    return file_size_bytes(call.args.path("path"));
}

nlohmann::ordered_json take_intent_command(CommandCall& call)
{
    // The intent is dereferenced without a check, so the app state must hold one before this
    // command can run.
    return take_intent(*call.app.intent);
}

} // namespace

void add_files_commands(CommandTable& table)
{
    table.add_inline("expand_inputs", expand_inputs_command);
    table.add_inline("default_output_dir", default_output_dir_command);
    table.add_inline("file_size", file_size_command);
    table.add_inline("take_intent", take_intent_command);
}

} // namespace ruvo
