// A screen recording that writes a frame only when something changes, through the video
// tool and the compressor with Debian's FFmpeg: its frames keep their times, its picture
// ends with its sound, and the compressor's frame-rate cap still holds. The recording is
// made once for the whole suite: a frame every 2 s for a minute, then 3 s at 60 frames a
// second, with a tone as long, in Matroska whose header gives a frame 2 s (as a recorder
// that sized it by its first frames would): FFmpeg reads that as the frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/video/compress_job.h"
#include "engines/video/compress_options.h"
#include "engines/video/one_video_job.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;

constexpr double kSlowSeconds = 60;
constexpr double kBurstSeconds = 3;
constexpr double kBurstFps = 60;
// Times in Matroska and WebM are kept in whole milliseconds; each side may round.
constexpr double kSameTime = 0.002;

// The times of the frames the file's picture shows, as decoded, from its first frame.
std::vector<double> frame_times(const fs::path& file)
{
    std::istringstream lines(testing::probe_entries(file, "frame=best_effort_timestamp_time", "v:0"));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == ',')
            line.pop_back();
        if (!line.empty()) times.push_back(std::stod(line));
    }
    std::sort(times.begin(), times.end());
    const double first = times.empty() ? 0 : times.front();
    for (double& time : times)
        time -= first;
    return times;
}

bool holds_time(const std::vector<double>& times, double time)
{
    return std::any_of(times.begin(), times.end(), [time](double held) { return std::abs(held - time) <= kSameTime; });
}

class VariableRate : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        recording_ = std::make_unique<ScratchDir>();
        // Lossless, so that the compressor has something to make smaller.
        const std::string total = std::to_string(kSlowSeconds + kBurstSeconds);
        testing::ffmpeg({"-f",
                         "lavfi",
                         "-i",
                         "testsrc2=s=640x480:r=60:d=" + total + ",select='lt(t\\,60)*not(mod(n\\,120))+gte(t\\,60)'",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=f=440:sample_rate=48000:d=" + total,
                         "-fps_mode",
                         "passthrough",
                         "-r",
                         "0.5",
                         "-enc_time_base:v",
                         "0.001",
                         "-c:v",
                         "libx264",
                         "-qp",
                         "0",
                         "-preset",
                         "ultrafast",
                         "-c:a",
                         "aac",
                         recording().string()});
        source_times_ = frame_times(recording());
    }
    static void TearDownTestSuite() { recording_.reset(); }

    static fs::path recording() { return recording_->path() / "screen.mkv"; }

    // The source's frames, each held by `times` at its own time.
    static void expect_every_frame_at_its_time(const std::vector<double>& times)
    {
        EXPECT_EQ(times.size(), source_times_.size());
        std::size_t missing = 0;
        for (const double time : source_times_)
            missing += holds_time(times, time) ? 0 : 1;
        EXPECT_EQ(missing, 0U) << "of " << source_times_.size() << " frames";
    }

    // The picture's last frame comes as the sound ends, within what the sound's encoders
    // put before it (AAC's and Opus's priming, a picture starting after its sound).
    static void expect_picture_ending_with_sound(const fs::path& file)
    {
        const double sound = testing::played_seconds(file, "a:0");
        EXPECT_NEAR(frame_times(file).back() + 1 / kBurstFps, sound, 0.1);
    }

    fs::path compressed(const json& options)
    {
        JobContext context;
        context.job.tool = JobKind::Compress;
        context.job.inputs = {recording().string()};
        context.job.output_dir = out.path().string();
        context.job.options = options;
        context.progress = [](double) {};
        const JobOutputs outputs = run_compress_job(parse_compress_options(options), context);
        EXPECT_EQ(outputs.size(), 1U);
        return outputs.empty() ? fs::path() : fs::path(outputs.front());
    }

    ScratchDir out;
    static inline std::vector<double> source_times_;

  private:
    static inline std::unique_ptr<ScratchDir> recording_;
};

TEST_F(VariableRate, TheRecordingReportsARateFarBelowTheOneItShows)
{
    // The average FFprobe reports, which the converters and FFmpeg read as the rate.
    EXPECT_EQ(testing::probe_entries(recording(), "stream=avg_frame_rate", "v:0"), "1/2");
    EXPECT_EQ(source_times_.size(), std::size_t(kSlowSeconds / 2 + kBurstSeconds * kBurstFps));
}

TEST_F(VariableRate, TheVideoToolKeepsEveryFrameAtItsTime)
{
    for (const char* format : {"mp4", "mov", "mkv", "webm"}) {
        SCOPED_TRACE(format);
        const fs::path folder = out.path() / format;
        fs::create_directories(folder);
        const fs::path output = testing::one_video_output(recording(), {{"format", format}}, folder);
        expect_every_frame_at_its_time(frame_times(output));
        expect_picture_ending_with_sound(output);
    }
}

TEST_F(VariableRate, TheCompressorKeepsEveryFrameAtItsTimeAndHoldsItsCap)
{
    const json quality{{"kind", "quality"}, {"level", "medium"}};
    const fs::path whole = compressed({{"mode", quality}});
    EXPECT_LT(fs::file_size(whole), fs::file_size(recording())) << "encoded, not the source kept";
    expect_every_frame_at_its_time(frame_times(whole));
    expect_picture_ending_with_sound(whole);

    // At most 30 frames a second: the slow frames at their times, half of the burst.
    const fs::path capped = compressed({{"mode", quality}, {"maxFps", 30}});
    const std::vector<double> times = frame_times(capped);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1 / 30.0 - kSameTime) << "at " << times[i];
    for (const double time : source_times_) {
        if (time < kSlowSeconds) {
            EXPECT_TRUE(holds_time(times, time)) << "the frame at " << time;
        }
    }
    const auto burst = std::count_if(times.begin(), times.end(), [](double time) { return time >= kSlowSeconds; });
    EXPECT_NEAR(static_cast<double>(burst), kBurstSeconds * 30, 2);
    expect_picture_ending_with_sound(capped);
}

} // namespace
} // namespace ruvo
