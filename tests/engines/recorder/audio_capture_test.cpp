// Recording sound from a private PulseAudio server: a tone played into its null sink is
// recorded as the system sound, in step with the recording's clock.

#include "engines/recorder/audio_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/error.h"
#include "platform/audio/sound_sources.h"
#include "support/error_text.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;

class AudioCaptureTest : public ::testing::Test
{
  protected:
    AudioCaptureRequest request(std::optional<std::string> mic, bool system_audio)
    {
        return {dir.path(), std::move(mic), system_audio, clock};
    }
    void run_clock(std::chrono::milliseconds length)
    {
        {
            std::scoped_lock lock(clock->mutex);
            clock->start(RecordingClock::Clock::now());
        }
        std::this_thread::sleep_for(length);
        std::scoped_lock lock(clock->mutex);
        clock->stop(RecordingClock::Clock::now());
    }
    double recorded_seconds()
    {
        std::scoped_lock lock(clock->mutex);
        return clock->recorded_seconds(RecordingClock::Clock::now());
    }

    testing::PrivateSoundServer server;
    testing::ScratchDir dir;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
};

// The RMS level of the file's loudest channel in dB, as FFmpeg's astats measures it.
double rms_level(const std::filesystem::path& wav)
{
    const std::string text = testing::ffmpeg(
        {"-i", wav.string(), "-af",
         "astats=metadata=1:reset=0,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-", "-f", "null", "-"});
    const auto at = text.rfind("RMS_level=");
    if (at == std::string::npos) return -1000;
    const std::string value = text.substr(at + 10);
    return value.rfind("-inf", 0) == 0 ? -1000 : std::stod(value);
}

TEST_F(AudioCaptureTest, RecordsTheSystemSoundForTheRecordedTimeOnly)
{
    auto capture = AudioCapture::start(request(std::nullopt, true));
    const auto tone = server.play_tone(6);
    run_clock(1000ms);
    std::this_thread::sleep_for(1000ms); // paused: nothing of this is kept
    run_clock(1000ms);
    const auto files = capture->finish();
    const double recorded = recorded_seconds();

    ASSERT_EQ(files, std::vector<std::filesystem::path>{dir / "system.wav"});
    EXPECT_EQ(testing::probe_entries(files[0], "stream=codec_name", "a:0"), "pcm_f32le");
    // A delivery that reaches past the clock is kept whole: at most one more delivery,
    // which on a busy machine holds all the sound that came since the last one read.
    EXPECT_NEAR(testing::seconds_of(files[0], "a:0"), recorded, 0.15);
    EXPECT_NEAR(recorded, 2.0, 0.2);
    EXPECT_GT(rms_level(files[0]), -30.0);
}

TEST_F(AudioCaptureTest, AMonitorCanBeTheMicrophoneNextToTheSystemSound)
{
    auto capture = AudioCapture::start(request(testing::PrivateSoundServer::kMonitor, true));
    const auto tone = server.play_tone(3);
    run_clock(2000ms); // the server may take a moment before its first delivery
    EXPECT_EQ(capture->finish(), (std::vector<std::filesystem::path>{dir / "mic.wav", dir / "system.wav"}));
}

TEST_F(AudioCaptureTest, AMicrophoneIsOpenedByTheNameTheListingShows)
{
    const auto sources = list_sound_sources();
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const SoundSource& source) {
        return source.name == testing::PrivateSoundServer::kMonitor;
    });
    ASSERT_NE(monitor, sources.end());
    auto capture = AudioCapture::start(request(monitor->description, false));
    const auto tone = server.play_tone(3);
    run_clock(2000ms);
    EXPECT_EQ(capture->finish(), (std::vector<std::filesystem::path>{dir / "mic.wav"}));
}

TEST_F(AudioCaptureTest, ASourceThatNeverRanTheClockIsLeftOut)
{
    auto capture = AudioCapture::start(request(std::nullopt, true));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(capture->finish().empty());
}

TEST_F(AudioCaptureTest, AMicrophoneThatIsNotThereStopsTheStart)
{
    // The server would also take a source's number or a special name: only names count.
    for (const std::string name : {"USB Headset", "0", "@DEFAULT_MONITOR@", "ruvo_test.MONITOR"}) {
        EXPECT_EQ(testing::error_text([&] { AudioCapture::start(request(name, true)); }),
                  "the microphone \"" + name + "\" is not connected");
    }
    // Nothing is left recording: a start that succeeds next has the server to itself.
    EXPECT_NO_THROW(AudioCapture::start(request(std::nullopt, true)));
}

TEST(AudioCaptureWithoutServer, FailsWithTheLibrarysText)
{
    testing::ScratchDir dir;
    testing::ScopedEnv nowhere("PULSE_SERVER", "unix:" + (dir / "none").string());
    const auto clock = std::make_shared<RecordingClock>();
    const std::string text = testing::error_text([&] { AudioCapture::start({dir.path(), std::nullopt, true, clock}); });
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(testing::names_in(dir.path()).empty()) << "no file before the server answers";
}

} // namespace
} // namespace ruvo
