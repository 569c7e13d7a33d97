/*
 * Keeps a track's length in step with the recording's clock by comparing the frames written so far
 * with the frames the recorded time calls for. Deliveries go through write_audio_chunk until
 * finish_audio_capture takes the writer out of the track; a delivery after that finds no writer
 * and is dropped.
 */
#include "engines/recorder/audio_track.h"

#include <cstdio>
#include <limits>

#include "core/error.h"

namespace ruvo
{

std::uint64_t frames_at(double seconds, std::uint32_t sample_rate)
{
    const double frames = seconds * static_cast<double>(sample_rate);
    // 2^64 as a double; anything at or past it does not fit.
    constexpr double kBeyond = 18446744073709551616.0;
    // Written as a negated comparison so that NaN gives 0 too; casting it to an integer would be
    // undefined.
    if (!(frames > 0)) return 0;
    if (frames >= kBeyond) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

void write_audio_chunk(RecordingClock& clock, AudioTrack& track, std::span<const float> samples,
                       RecordingClock::Clock::time_point now)
{
    std::scoped_lock clock_lock(clock.mutex);
    if (!clock.running()) return;
    std::scoped_lock track_lock(track.mutex);
    if (!track.writer) return;

    const std::uint64_t expected = frames_at(clock.recorded_seconds(now), track.sample_rate);
    const std::uint64_t channels = track.channels > 1 ? track.channels : 1;
    const std::uint64_t frames = samples.size() / channels;
    const std::uint64_t tolerance = track.sample_rate / 10;
    // The delivery is taken to end at `now`. At 48000 Hz the tolerance is 4800 frames: with 48000
    // written, 480 delivered and 96000 expected, 47520 frames of silence go first and the count
    // ends at 96000.
    if (track.frames_written + frames + tolerance < expected) {
        const std::uint64_t gap = expected - track.frames_written - frames;
        track.writer->write_silence(gap * track.channels);
        track.frames_written = expected - frames;
    }
    track.writer->write(samples);
    track.frames_written += frames;
}

bool finish_audio_capture(AudioTrack& track, const RecordingClock& clock, RecordingClock::Clock::time_point now)
{
    std::scoped_lock track_lock(track.mutex);
    if (!track.writer) return false;
    WavWriter writer = std::move(*track.writer);
    // A moved-from optional still holds a value, so the reset is what marks the track as finished.
    track.writer.reset();

    // Read before the padding, which would otherwise make a silent source's file count as kept.
    const std::uint64_t delivered = track.frames_written;
    const std::uint64_t end = frames_at(clock.recorded_seconds(now), track.sample_rate);
    if (track.frames_written < end && track.channels != 0) {
        writer.write_silence((end - track.frames_written) * track.channels);
        track.frames_written = end;
    }
    try {
        writer.finish();
    } catch (const EngineError& e) {
        std::fprintf(stderr, "could not finish %s: %s\n", writer.path().c_str(), e.what());
        return false;
    }
    return delivered != 0;
}

} // namespace ruvo
