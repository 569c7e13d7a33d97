#include "engines/recorder/audio_track.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using Clock = RecordingClock::Clock;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;

// The moment a running clock has counted `frames` frames: half a frame later, so that
// rounding cannot land on the frame before.
Clock::time_point at_frame(Clock::time_point start, std::uint64_t frames)
{
    return start + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>((static_cast<double>(frames) + 0.5) / kRate));
}

// A two-channel 48 kHz track writing to a fresh file, with its clock.
struct TrackFixture {
    TrackFixture()
    {
        track.writer = WavWriter::create(dir / "mic.wav", {kChannels, kRate});
        track.sample_rate = kRate;
        track.channels = kChannels;
    }
    void deliver(std::uint64_t frames, Clock::time_point now)
    {
        const std::vector<float> samples(frames * kChannels, 0.5f);
        write_audio_chunk(clock, track, samples, now);
    }
    std::uint64_t frames_in_file() const { return track.writer->data_bytes() / (kChannels * 4); }

    testing::ScratchDir dir;
    RecordingClock clock;
    AudioTrack track;
    const Clock::time_point start = Clock::now();
};

// Sound lagging the clock by a tenth of a second or less is written as it comes; a
// longer lag is filled with silence first, so that the sound lands where the clock is.
TEST(AudioTrack, FillsOnlyLagsOfMoreThanATenthOfASecond)
{
    struct Case {
        const char* name;
        std::uint64_t clock_frames; // what the clock has counted at the delivery
        std::uint64_t frames_after; // the track's length after a delivery of 480 frames
    };
    const std::vector<Case> cases{
        {"ahead of the clock", 0, 480},
        {"level with the clock", 480, 480},
        {"lagging 0.1 s", 480 + 4800, 480},
        {"lagging 0.11 s", 480 + 5280, 480 + 5280},
        {"lagging 2 s", 480 + 96000, 480 + 96000},
    };
    for (const auto& c : cases) {
        TrackFixture fresh;
        fresh.clock.start(fresh.start);
        fresh.deliver(480, at_frame(fresh.start, c.clock_frames));
        EXPECT_EQ(fresh.track.frames_written, c.frames_after) << c.name;
        EXPECT_EQ(fresh.frames_in_file(), c.frames_after) << c.name;
    }
}

TEST(AudioTrack, DropsSoundWhileTheClockIsStopped)
{
    TrackFixture f;
    f.deliver(480, f.start); // before the first segment
    f.clock.start(f.start);
    f.deliver(480, at_frame(f.start, 480));
    f.clock.stop(at_frame(f.start, 48000)); // paused after one second
    f.deliver(480, at_frame(f.start, 60000));
    EXPECT_EQ(f.track.frames_written, 480u);
    // After five seconds of pause the clock resumes at one second: the next sound
    // ends where the clock stands, not six seconds in.
    const auto resumed = at_frame(f.start, 48000 * 6);
    f.clock.start(resumed);
    f.deliver(480, resumed);
    EXPECT_EQ(f.track.frames_written, 48000u);
}

TEST(AudioTrack, FinishPadsTheFileToTheRecordedTime)
{
    TrackFixture f;
    f.clock.start(f.start);
    f.deliver(480, at_frame(f.start, 480));
    const auto end = at_frame(f.start, 24000);
    f.clock.stop(end);
    const auto path = f.track.writer->path();
    EXPECT_TRUE(finish_audio_capture(f.track, f.clock, end));
    EXPECT_FALSE(f.track.writer.has_value());
    EXPECT_EQ(f.track.frames_written, 24000u);
    EXPECT_EQ(std::filesystem::file_size(path), kWavHeaderBytes + 24000u * kChannels * 4);
    // A second finish has nothing left to finish.
    EXPECT_FALSE(finish_audio_capture(f.track, f.clock, end));
}

TEST(AudioTrack, ATrackThatNeverReceivedSoundIsNotKept)
{
    TrackFixture f;
    f.deliver(480, f.start); // dropped: the clock never ran
    f.clock.start(f.start);
    const auto end = at_frame(f.start, 48000);
    f.clock.stop(end);
    EXPECT_FALSE(finish_audio_capture(f.track, f.clock, end));
    EXPECT_FALSE(f.track.writer.has_value());
}

TEST(FramesAt, ClampsToTheCountersRange)
{
    EXPECT_EQ(frames_at(-1.0, 48000), 0u);
    EXPECT_EQ(frames_at(std::numeric_limits<double>::quiet_NaN(), 48000), 0u);
    EXPECT_EQ(frames_at(1.5, 48000), 72000u);
    EXPECT_EQ(frames_at(1e300, 48000), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace ruvo
