#include "engines/recorder/audio_capture.h"

#include <chrono>

#include "core/error.h"
#include "engines/recorder/audio_sources.h"
#include "engines/recorder/audio_track.h"
#include "platform/audio/sound_sources.h"
#include "platform/audio/sound_stream.h"

namespace ruvo
{
namespace
{

// How long the sources may take to open before the recording gives up on them.
constexpr std::chrono::seconds kStartLimit{10};

struct OpenSource {
    std::filesystem::path path;
    std::shared_ptr<AudioTrack> track;
    std::unique_ptr<SoundStream> stream;
};

// A wait that ran out of time is reported as it is; other errors after the step.
[[noreturn]] void fail_step(const EngineError& error, const std::string& step)
{
    if (error.payload() == kSoundServerSilent) throw error;
    throw EngineError::message(step + error.what());
}

// The microphone is chosen by the name the sources listing shows; a source's exact name
// is taken too. When the server cannot be listed, the search below reports why.
std::string microphone_source(const std::string& name)
{
    try {
        return microphone_source_name(list_sound_sources(), name);
    } catch (const EngineError&) {
        return name;
    }
}

std::unique_ptr<SoundStream> find_microphone(const std::string& name, SoundDeadline deadline)
{
    auto stream = SoundStream::find(microphone_source(name), deadline);
    if (!stream) throw EngineError::message("the microphone \"" + name + "\" is not connected");
    return stream;
}

std::unique_ptr<SoundStream> find_system_sound(SoundDeadline deadline)
{
    // Only the default output's monitor carries what the speakers play; when the server
    // gives none, or it went away meanwhile, there is nothing to record.
    auto stream = SoundStream::find(default_output_monitor(), deadline);
    if (!stream) throw EngineError::message("no speakers or headphones found for system audio");
    return stream;
}

OpenSource open_source(const std::string& label, std::unique_ptr<SoundStream> stream,
                       const AudioCaptureRequest& request, SoundDeadline deadline)
{
    const SoundFormat format = stream->format();
    OpenSource source{request.work_dir / (label + ".wav"), std::make_shared<AudioTrack>(), std::move(stream)};
    source.track->sample_rate = format.sample_rate;
    source.track->channels = format.channels;
    try {
        source.track->writer = WavWriter::create(source.path, {format.channels, format.sample_rate});
    } catch (const EngineError& e) {
        fail_step(e, "could not create the " + label + " recording: ");
    }
    try {
        source.stream->open([clock = request.clock, track = source.track](std::span<const float> samples) {
            write_audio_chunk(*clock, *track, samples);
        });
    } catch (const EngineError& e) {
        fail_step(e, "could not open the " + label + " device: ");
    }
    try {
        source.stream->start(deadline);
    } catch (const EngineError& e) {
        fail_step(e, "could not start the " + label + " device: ");
    }
    return source;
}

} // namespace

struct AudioCapture::State {
    std::shared_ptr<RecordingClock> clock;
    std::vector<OpenSource> sources; // microphone first
};

AudioCapture::AudioCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Dropping the sources stops their streams before the tracks go.
AudioCapture::~AudioCapture() = default;

std::unique_ptr<AudioCapture> AudioCapture::start(const AudioCaptureRequest& request)
{
    const SoundDeadline deadline = SoundDeadline::clock::now() + kStartLimit;
    auto state = std::make_unique<State>();
    state->clock = request.clock;
    if (request.mic)
        state->sources.push_back(open_source("mic", find_microphone(*request.mic, deadline), request, deadline));
    if (request.system_audio) {
        state->sources.push_back(open_source("system", find_system_sound(deadline), request, deadline));
    }
    return std::unique_ptr<AudioCapture>(new AudioCapture(std::move(state)));
}

std::vector<std::filesystem::path> AudioCapture::finish()
{
    for (auto& source : state_->sources)
        source.stream.reset();
    std::vector<std::filesystem::path> kept;
    std::scoped_lock clock_lock(state_->clock->mutex);
    for (auto& source : state_->sources) {
        if (finish_audio_capture(*source.track, *state_->clock)) kept.push_back(source.path);
    }
    return kept;
}

} // namespace ruvo
