#pragma once
// One sound source's WAV file while a recording runs, and the rules that keep it in
// step with the recorded time: sound is written only while the recording's clock runs,
// a delivery that lags the clock by more than a tenth of a second is preceded by
// silence, and at the end the file is padded to the recorded time.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>

#include "engines/recorder/recording_clock.h"
#include "engines/recorder/wav_writer.h"

namespace ruvo
{

// Shared between the source's delivery thread and the recording. Lock order: the
// clock's mutex first, then the track's.
struct AudioTrack {
    std::mutex mutex;
    std::optional<WavWriter> writer;  // gone once the track is finished
    std::uint64_t frames_written = 0; // silence included
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// The number of sample frames in `seconds` at `sample_rate`: 0 for negative times,
// the largest count for times beyond it.
std::uint64_t frames_at(double seconds, std::uint32_t sample_rate);

// Writes one delivery of interleaved samples. Takes the clock's lock, then the
// track's. Dropped while the clock is stopped (before the first segment, or paused).
void write_audio_chunk(RecordingClock& clock, AudioTrack& track, std::span<const float> samples,
                       RecordingClock::Clock::time_point now = RecordingClock::Clock::now());

// Pads the track to the recorded time and finishes its file; the caller holds the
// clock's lock. True when the file is kept: it was finished and the source delivered
// sound while the recording ran.
bool finish_audio_capture(AudioTrack& track, const RecordingClock& clock,
                          RecordingClock::Clock::time_point now = RecordingClock::Clock::now());

} // namespace ruvo
