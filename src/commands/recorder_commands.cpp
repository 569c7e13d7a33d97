#include "commands/command_areas.h"
#include "engines/recorder/recording_sources.h"
#include "engines/recorder/timeline.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

// What the recorder screen can offer. Never an error: without a desktop to record,
// recording is not supported; without a sound server, there are no microphones.
nlohmann::ordered_json recorder_sources_command(CommandCall&)
{
    std::vector<std::string> cameras = camera_names();
    RecordingSources sources;
    try {
        sources = run_blocking(list_local_recording_sources);
    } catch (const std::exception&) {
        sources = RecordingSources{};
    }
    sources.cameras = std::move(cameras);
    return recording_sources_json(sources);
}

// The editor's timeline of a video file. The page is not yet given the file through
// the asset scope here: the commands have no way to the shell's scope.
nlohmann::ordered_json recorder_timeline_command(CommandCall& call)
{
    const std::string path = call.args.path("path");
    const auto& allow_asset = call.app.allow_asset;
    return timeline_json(run_blocking([&] { return build_timeline(path, allow_asset, std::stop_token{}); }));
}

} // namespace

void add_recorder_commands(CommandTable& table)
{
    table.add_task("recorder_sources", recorder_sources_command);
    table.add_not_available("recorder_start", Runs::Task);
    table.add_not_available("recorder_pause", Runs::Task);
    table.add_not_available("recorder_resume", Runs::Task);
    table.add_not_available("recorder_stop", Runs::Task);
    table.add_task("recorder_timeline", recorder_timeline_command);
}

} // namespace ruvo
