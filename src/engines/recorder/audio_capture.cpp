#include "engines/recorder/audio_capture.h"

#include "core/error.h"

namespace ruvo
{

struct AudioCapture::State {
};

AudioCapture::AudioCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioCapture::~AudioCapture() = default;

std::unique_ptr<AudioCapture> AudioCapture::start(const AudioCaptureRequest& request)
{
    if (request.mic || request.system_audio)
        throw EngineError::message("recording sound is not available in this build yet");
    return std::unique_ptr<AudioCapture>(new AudioCapture(std::make_unique<State>()));
}

std::vector<std::filesystem::path> AudioCapture::finish()
{
    return {};
}

} // namespace ruvo
