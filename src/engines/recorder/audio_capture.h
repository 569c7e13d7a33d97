#pragma once
// The sound of a recording: the chosen microphone and the system sound, each written
// as a 32-bit float WAV file ("mic.wav", "system.wav") in the recording's work folder,
// on threads of their own. Sound is kept only while the recording's clock runs, gaps
// in the delivered sound are filled with silence, and every file ends at the recorded
// time, so the tracks stay in step with the video segments.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/recorder/recording_clock.h"

namespace ruvo
{

struct AudioCaptureRequest {
    std::filesystem::path work_dir;
    // A microphone as the sources listing names it (audio_sources), or a source's exact name.
    std::optional<std::string> mic;
    // What the speakers play (the default output's monitor).
    bool system_audio = false;
    std::shared_ptr<RecordingClock> clock;
};

class AudioCapture
{
  public:
    // Opens every wanted source and starts recording them; returns once they all
    // run. Throws EngineError::Message with the reason ("the microphone \"X\" is not
    // connected", "no speakers or headphones found for system audio", ...) when one
    // cannot be opened; nothing is left running then. Blocks the calling thread while
    // the sources open.
    static std::unique_ptr<AudioCapture> start(const AudioCaptureRequest& request);

    // Stops the sources, pads each file to the recorded time and finishes it. The
    // files that received sound, microphone first. Call with the clock stopped.
    std::vector<std::filesystem::path> finish();

    // Stops the sources without waiting for a finish that was never asked for.
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    struct State;

  private:
    explicit AudioCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace ruvo
