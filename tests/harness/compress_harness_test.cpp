// Compress jobs and the size estimate end to end through ruvo-harness with Debian's
// FFmpeg, on a minute of 720p picture and sound made by FFmpeg's own test sources once
// for the whole suite; every output is judged by its size on disk and by FFprobe.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "support/live_harness.h"
#include "support/media_harness_test.h"
#include "support/media_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::checked_tool;
using testing::LiveHarness;
using testing::names_in;
using testing::seconds_of;

// "codec,width,height" of the first video stream, then "codec" of the first audio stream.
std::string streams_of(const fs::path& file)
{
    return testing::probe_entries(file, "stream=codec_name,width,height", "v:0") + " " +
           testing::probe_entries(file, "stream=codec_name", "a:0");
}

class CompressHarness : public testing::MediaHarnessTest
{
  protected:
    // A minute at 1280 x 720 and 10 frames per second with a tone, stored generously
    // (about 35 MB) so that every compression has something to take away.
    static void SetUpTestSuite()
    {
        MediaHarnessTest::SetUpTestSuite();
        testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=10:d=60", "-f", "lavfi", "-i",
                         "sine=f=440:sample_rate=48000:d=60", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "16",
                         "-c:a", "aac", "-shortest", clip()});
    }
    static std::string clip() { return MediaHarnessTest::clip("minute.mp4"); }

    json final_status(LiveHarness& harness, const json& options)
    {
        const auto ids = harness.enqueue("compress", {clip()}, options, out);
        EXPECT_EQ(ids.size(), 1U);
        return ids.empty() ? json() : harness.final_status(ids[0]);
    }
};

TEST_F(CompressHarness, ATargetSizeIsReachedFromBelowAsEstimated)
{
    LiveHarness harness(home.path());
    const json target = {{"mode", {{"kind", "target"}, {"mb", 3}}}};
    // 3 MB a minute: 384 kbps, of which the sound is squeezed to 96; 288 kbps is too few for
    // 720p, so the picture goes down to 540 lines.
    const json estimate = harness.call("estimate_compress", {{"path", clip()}, {"options", target}});
    ASSERT_EQ(estimate["ok"], true) << estimate.dump();
    const json expected = {
        {"width", 960},       {"height", 540},       {"fps", nullptr},      {"videoKbps", 288},
        {"audioKbps", 96},    {"av1", false},        {"estBytes", 2908800}, {"sourceBytes", fs::file_size(clip())},
        {"downscaled", true}, {"keepsSource", false}};
    EXPECT_EQ(estimate["result"], expected);

    const json status = final_status(harness, target);
    if (status["state"] == "failed") {
        EXPECT_EQ(status["error"], "the video did not fit in 3 MB after three tries; choose a larger size or a lower "
                                   "resolution");
    } else {
        ASSERT_EQ(status["state"], "done") << status.dump();
        const fs::path output = status["outputs"][0].get<std::string>();
        EXPECT_EQ(output, out / "minute (compressed).mp4");
        EXPECT_LE(fs::file_size(output), 3000000U);
        EXPECT_GE(fs::file_size(output), 2700000U);
        EXPECT_EQ(streams_of(output), "h264,960,540 aac");
        EXPECT_NEAR(seconds_of(output), 60, 0.2);
    }
    const json refused = harness.call("estimate_compress",
                                      {{"path", clip()}, {"options", {{"mode", {{"kind", "target"}, {"mb", 0.5}}}}}});
    EXPECT_EQ(refused["error"], "Invalid options: 0.5 MB is too small for a video this long; try at least 1 MB");
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(CompressHarness, AQualityLevelGivesASmallerFileFfprobeReads)
{
    LiveHarness harness(home.path());
    const json status = final_status(
        harness, {{"mode", {{"kind", "quality"}, {"level", "low"}}}, {"maxHeight", 480}, {"audioKbps", 64}});
    ASSERT_EQ(status["state"], "done") << status.dump();
    const fs::path output = status["outputs"][0].get<std::string>();
    EXPECT_EQ(streams_of(output), "h264,854,480 aac");
    EXPECT_NEAR(seconds_of(output), 60, 0.2);
    EXPECT_LT(fs::file_size(output), fs::file_size(clip()) / 4);
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{"minute (compressed).mp4"});
}

// What these options would not make smaller comes back as it was, in its own format,
// and the estimate says so beforehand.
TEST_F(CompressHarness, ASourceNotMadeSmallerIsKeptAndTheEstimateSaysSo)
{
    const fs::path webm = MediaHarnessTest::clip("small.webm");
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-f", "lavfi", "-i",
                     "sine=f=440:sample_rate=48000:d=3", "-c:v", "libvpx", "-deadline", "realtime", "-b:v", "300k",
                     "-c:a", "libopus", "-shortest", webm.string()});
    // Tightly stored: far fewer bits than even "low" would spend on its pictures.
    const fs::path tight = MediaHarnessTest::clip("tight.mp4");
    testing::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=640x360:r=25:d=5", "-c:v", "libx264", "-preset", "ultrafast",
                     "-crf", "40", tight.string()});
    LiveHarness harness(home.path());
    const struct {
        fs::path source;
        json options;
        const char* output;
    } cases[] = {
        {webm, {{"mode", {{"kind", "target"}, {"mb", 25}}}}, "small (compressed).webm"},
        {tight, {{"mode", {{"kind", "quality"}, {"level", "low"}}}}, "tight (compressed).mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const json estimate = harness.call("estimate_compress", {{"path", c.source}, {"options", c.options}});
        ASSERT_EQ(estimate["ok"], true) << estimate.dump();
        EXPECT_EQ(estimate["result"]["keepsSource"], true);
        EXPECT_EQ(estimate["result"]["estBytes"], fs::file_size(c.source));

        const auto ids = harness.enqueue("compress", {c.source.string()}, c.options, out);
        ASSERT_EQ(ids.size(), 1U);
        const json status = harness.final_status(ids[0]);
        ASSERT_EQ(status["state"], "done") << status.dump();
        EXPECT_EQ(status["outputs"][0], (out / c.output).string());
        EXPECT_EQ(testing::read_file(out / c.output), testing::read_file(c.source));
    }
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"small (compressed).webm", "tight (compressed).mp4"}));
}

TEST_F(CompressHarness, ACancelInTheSecondPassLeavesNoFfmpegPartFileOrWorkFolder)
{
    LiveHarness harness(home.path());
    // A roomy target, though below the source's size: the first pass, held to what "high"
    // would use, lands far under it, so a second pass follows.
    const auto ids =
        harness.enqueue("compress", {clip()}, {{"mode", {{"kind", "target"}, {"mb", 20}}}, {"maxHeight", 360}}, out);
    ASSERT_EQ(ids.size(), 1U);
    harness.wait_for([&](const json& line) {
        return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0] &&
               line["payload"]["progress"].get<double>() > 0.6;
    });
    EXPECT_FALSE(testing::processes_mentioning(clip(), "ffmpeg").empty()) << "the second pass is running";
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    for (int tries = 0; tries < 40 && !testing::processes_mentioning(clip(), "ffmpeg").empty(); ++tries)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(testing::processes_mentioning(clip(), "ffmpeg"), std::vector<pid_t>{});
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
