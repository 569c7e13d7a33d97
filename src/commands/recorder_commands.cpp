#include "commands/command_areas.h"
#include "commands/program_state.h"
#include "core/error.h"
#include "engines/recorder/recording_options.h"
#include "engines/recorder/recording_session.h"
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

Recorder& recorder_of(const CommandCall& call)
{
    const ScreenEngines* screen = call.screen;
    if (screen == nullptr || !screen->recorder) throw EngineError::message("screen recording is not available here");
    return *screen->recorder;
}

nlohmann::ordered_json recorder_start_command(CommandCall& call)
{
    const nlohmann::json& given = call.args.value("options");
    const std::string output_dir = call.args.path("outputDir");
    const RecordOptions options = record_options_from_json(given);
    check_record_options(options);
    recorder_of(call).start(options, output_dir);
    return nullptr;
}

nlohmann::ordered_json recorder_pause_command(CommandCall& call)
{
    recorder_of(call).pause();
    return nullptr;
}

nlohmann::ordered_json recorder_resume_command(CommandCall& call)
{
    recorder_of(call).resume();
    return nullptr;
}

nlohmann::ordered_json recorder_stop_command(CommandCall& call)
{
    return recorder_of(call).stop().string();
}

// The editor's timeline of a video file; the file is admitted to the page's asset
// scope once it is checked, so that the editor can play it.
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
    table.add_task("recorder_start", recorder_start_command);
    table.add_task("recorder_pause", recorder_pause_command);
    table.add_task("recorder_resume", recorder_resume_command);
    table.add_task("recorder_stop", recorder_stop_command);
    table.add_task("recorder_timeline", recorder_timeline_command);
}

} // namespace ruvo
