#include "commands/command_areas.h"
#include "core/media_info.h"
#include "engines/programs/ffprobe.h"
#include "fs/paths.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

// The file is checked first, so a missing path or a folder never reaches FFprobe.
nlohmann::ordered_json probe_media_command(CommandCall& call)
{
    const std::string path = call.args.path("path");
    ensure_file(path);
    return media_info_json(run_blocking([&] { return video_probe(path, std::stop_token{}); }));
}

} // namespace

void add_video_commands(CommandTable& table)
{
    table.add_task("probe_media", probe_media_command);
    table.add_not_available("estimate_compress", Runs::Task);
}

} // namespace ruvo
