#pragma once
// What the recorder screen can offer before a recording starts: the microphones, the
// windows that can be recorded by title, and the cameras, named exactly as the
// recording later opens them.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/x11/window_list.h"

namespace ruvo
{

struct RecordingSources {
    bool supported = false;
    std::optional<std::string> reason; // why recording is not possible; none given here
    std::vector<std::string> microphones;
    std::vector<std::string> windows;
    std::vector<std::string> cameras;
};

// The sound server's sources under the names the sound settings show (see
// audio_sources.h), monitors included (so that what an output plays can be recorded as
// a microphone too); none when there is no server.
std::vector<std::string> microphone_names();
// The titles of the windows, sorted by their bytes, each once.
std::vector<std::string> recordable_window_titles(const std::vector<DesktopWindow>& windows);
std::vector<std::string> camera_names();

// The microphones and windows, with `supported` true; no cameras. Throws EngineError
// when the desktop's windows cannot be read (no X11 session).
RecordingSources list_local_recording_sources();

// The sources in the reply's field order.
nlohmann::ordered_json recording_sources_json(const RecordingSources& sources);

} // namespace ruvo
