/*
 * Answers which sources the sound server has and which one carries the default output's sound,
 * each over a short-lived connection of its own. The library replies through callbacks, which run
 * while the session's finish() drives the loop and write into a local passed as userdata. One
 * deadline, taken before connecting, covers the connection and the queries after it.
 */
#include "platform/audio/sound_sources.h"

#include <pulse/introspect.h>

#include "core/error.h"
#include "platform/audio/pulse_session.h"

namespace ruvo
{
namespace
{

void collect_source(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    // The library ends a list with one extra call that has eol set and no info.
    if (eol != 0 || info == nullptr || info->name == nullptr) return;
    auto& sources = *static_cast<std::vector<SoundSource>*>(userdata);
    // The strings are copied because info is valid only during the callback.
    sources.push_back(
        {info->name, info->description ? info->description : "", info->monitor_of_sink != PA_INVALID_INDEX});
}

void keep_default_sink(pa_context*, const pa_server_info* info, void* userdata)
{
    if (info != nullptr && info->default_sink_name != nullptr) {
        *static_cast<std::string*>(userdata) = info->default_sink_name;
    }
}

void keep_monitor(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol == 0 && info != nullptr && info->monitor_source_name != nullptr) {
        *static_cast<std::string*>(userdata) = info->monitor_source_name;
    }
}

SoundDeadline listing_deadline()
{
    return SoundDeadline::clock::now() + kSoundListingLimit;
}

} // namespace

std::vector<SoundSource> list_sound_sources()
{
    const auto deadline = listing_deadline();
    PulseSession session(deadline);
    std::vector<SoundSource> sources;
    session.finish(pa_context_get_source_info_list(session.context(), collect_source, &sources), deadline);
    return sources;
}

std::string default_output_monitor()
{
    const auto deadline = listing_deadline();
    PulseSession session(deadline);
    std::string sink;
    session.finish(pa_context_get_server_info(session.context(), keep_default_sink, &sink), deadline);
    std::string monitor;
    // Without a default sink the lookup is skipped, so that case and a sink with no monitor end in
    // the same error.
    if (!sink.empty()) {
        session.finish(pa_context_get_sink_info_by_name(session.context(), sink.c_str(), keep_monitor, &monitor),
                       deadline);
    }
    if (monitor.empty()) throw EngineError::message("no speakers or headphones found for system audio");
    return monitor;
}

} // namespace ruvo
