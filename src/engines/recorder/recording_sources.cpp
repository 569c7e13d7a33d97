/*
 * Gathers the names a user can pick before a recording starts and turns them into the reply's
 * JSON. Microphones come from the sound server and windows from the X11 display. Cameras have a
 * call of their own that the local listing does not make, so its camera field stays empty until a
 * caller fills it.
 */
#include "engines/recorder/recording_sources.h"

#include <algorithm>

#include "core/error.h"
#include "engines/recorder/audio_sources.h"
#include "platform/audio/sound_sources.h"
#include "platform/camera/video_devices.h"
#include "platform/x11/x11_display.h"

namespace ruvo
{

std::vector<std::string> microphone_names()
{
    // Failing to read the sound sources costs only the microphone list; the windows can still be
    // offered.
    try {
        return microphone_labels(list_sound_sources());
    } catch (const EngineError&) {
        return {};
    }
}

std::vector<std::string> recordable_window_titles(const std::vector<DesktopWindow>& windows)
{
    std::vector<std::string> titles;
    titles.reserve(windows.size());
    for (const auto& window : windows)
        titles.push_back(window.title);
    // std::string compares as unsigned bytes, which is the UTF-8 text's code point order.
    std::stable_sort(titles.begin(), titles.end());
    // std::unique drops only neighbouring repeats, so it relies on the sort above: B, A, B is
    // sorted to A, B, B and ends as A, B.
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    return titles;
}

std::vector<std::string> camera_names()
{
    std::vector<std::string> names;
    for (auto& device : list_video_devices())
        names.push_back(std::move(device.name));
    return names;
}

RecordingSources list_local_recording_sources()
{
    RecordingSources sources;
    sources.supported = true;
    sources.microphones = microphone_names();
    // An EngineError from here on is not caught, so the caller gets no partial result, not even
    // the microphones already listed.
    auto display = X11Display::open();
    // This program's own windows can be recorded too: no process is left out.
    sources.windows = recordable_window_titles(list_windows(display, 0));
    return sources;
}

nlohmann::ordered_json recording_sources_json(const RecordingSources& sources)
{
    nlohmann::ordered_json json;
    json["supported"] = sources.supported;
    json["reason"] = sources.reason ? nlohmann::ordered_json(*sources.reason) : nlohmann::ordered_json(nullptr);
    json["microphones"] = sources.microphones;
    json["windows"] = sources.windows;
    json["cameras"] = sources.cameras;
    return json;
}

} // namespace ruvo
