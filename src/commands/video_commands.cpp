#include "commands/command_areas.h"
#include "core/media_info.h"
#include "engines/programs/ffprobe.h"
#include "engines/video/compress_options.h"
#include "engines/video/compress_plan.h"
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

// What a compression would make of the file, without encoding anything. The options are
// read before the probe, so bad options never run FFprobe.
nlohmann::ordered_json estimate_compress_command(CommandCall& call)
{
    const std::string path = call.args.path("path");
    const nlohmann::json& options_json = call.args.value("options");
    ensure_file(path);
    const CompressOptions options = parse_compress_options(options_json);
    const MediaInfo probe = run_blocking([&] { return video_probe(path, std::stop_token{}); });
    return compress_estimate_json(plan_compression(probe, options));
}

} // namespace

void add_video_commands(CommandTable& table)
{
    table.add_task("probe_media", probe_media_command);
    table.add_task("estimate_compress", estimate_compress_command);
}

} // namespace ruvo
