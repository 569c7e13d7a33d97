// The compress job's own decisions against a stand-in ffmpeg that writes outputs of the
// sizes a test lists (the probe is Debian's real FFprobe): the bitrate of each target
// pass, which pass is kept, the progress windows, the software retry of quality mode,
// the output's name and what a failure leaves behind.
#include "engines/video/compress_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.h"
#include "engines/video/stand_in_ffmpeg_test.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;
using testing::ScratchDir;

// Encoder test runs (their output is "-") all work, so the first hardware candidate is
// chosen. A pass logs its encoder and video bitrate to "passes", fails for the encoders
// listed in "failing", reports half the clip encoded, and writes as many bytes as the
// next line of "sizes" says.
constexpr const char* kFfmpegStandIn = R"SH(dir=$(dirname "$0")
encoder=""; kbps=""; previous=""; last=""
for arg in "$@"; do
  [ "$previous" = "-c:v" ] && encoder="$arg"
  [ "$previous" = "-b:v" ] && kbps="$arg"
  previous="$arg"; last="$arg"
done
[ "$last" = "-" ] && exit 0
echo "$encoder $kbps" >> "$dir/passes"
if grep -qx "$encoder" "$dir/failing"; then echo "[vost#0:0 @ 0x1] Error initializing output stream" >&2; exit 1; fi
echo "out_time_us=500000"
size=$(head -n 1 "$dir/sizes"); sed -i 1d "$dir/sizes"
head -c "${size:-1000}" /dev/zero > "$last")SH";

// The source is the one-second clip at 320 x 240 with sound, made 2 MB large by zeros
// after its end (which FFprobe passes over), so that every target below has something
// to take away: a target of 0.5 MB plans 300 kbps of video (the floor; "high" would
// want 192) and 128 of sound.
class CompressJob : public testing::StandInFfmpegTest
{
  protected:
    CompressJob() : StandInFfmpegTest(kFfmpegStandIn, "h264_nvenc\nlibsvtav1\n") {}

    static constexpr std::uintmax_t kSourceBytes = 2000000;

    static void SetUpTestSuite()
    {
        StandInFfmpegTest::SetUpTestSuite();
        large_ = std::make_unique<ScratchDir>();
        fs::copy_file(clip(), source());
        fs::resize_file(source(), kSourceBytes);
    }
    static void TearDownTestSuite()
    {
        large_.reset();
        StandInFfmpegTest::TearDownTestSuite();
    }
    static fs::path source() { return large_->path() / "talk.mp4"; }

    JobOutputs run(const json& options, bool hardware = true, const fs::path& input = source())
    {
        JobContext context = context_for(JobKind::Compress, options, hardware);
        context.job.inputs = {input.string()};
        context.progress = [this](double fraction) { progress.push_back(fraction); };
        return run_compress_job(parse_compress_options(options), context);
    }

    void start(const std::vector<std::uintmax_t>& sizes)
    {
        std::string lines;
        for (const std::uintmax_t size : sizes)
            lines += std::to_string(size) + "\n";
        bin.write("sizes", lines);
        fs::remove(bin / "passes");
        progress.clear();
    }

    std::vector<std::string> passes() const { return testing::read_text_lines(bin / "passes"); }

    std::vector<double> progress;
    static inline std::unique_ptr<ScratchDir> large_;
};

const json kHalfMegabyte = {{"mode", {{"kind", "target"}, {"mb", 0.5}}}};

TEST_F(CompressJob, EachTargetPassCorrectsTheBitrateByTheSizeTheLastOneReached)
{
    const struct {
        const char* name;
        std::vector<std::uintmax_t> sizes;
        std::vector<std::string> passes;
        std::uintmax_t kept;
    } cases[] = {
        {"first pass within 90 to 100 %", {480000}, {"libx264 300k"}, 480000},
        {"exactly the target", {500000}, {"libx264 300k"}, 500000},
        // (300 + 128) x 500,000 x 0.96 / 600,000 = 342.4 -> 342 - 128
        {"too large, then within", {600000, 460000}, {"libx264 300k", "libx264 214k"}, 460000},
        // x 1.6: 684.8 -> 684 - 128
        {"too small, then within", {300000, 460000}, {"libx264 300k", "libx264 556k"}, 460000},
        // x 4.8 is held to x 2: 856 - 128
        {"far too small", {100000, 460000}, {"libx264 300k", "libx264 728k"}, 460000},
        // x 0.096 would leave no video at all; 80 kbps is the least.
        {"far too large", {5000000, 460000}, {"libx264 300k", "libx264 80k"}, 460000},
        // After three passes the largest that fits is kept, not the last.
        {"best under the target kept",
         {400000, 520000, 300000},
         {"libx264 300k", "libx264 385k", "libx264 345k"},
         400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.sizes);
        const JobOutputs outputs = run(kHalfMegabyte);
        ASSERT_EQ(outputs.size(), 1U);
        EXPECT_EQ(outputs[0], out.path() / "talk (compressed).mp4");
        EXPECT_EQ(fs::file_size(outputs[0]), c.kept);
        EXPECT_EQ(passes(), c.passes);
        EXPECT_EQ(out.names(), std::vector<std::string>{"talk (compressed).mp4"}) << "no .part file is left";
        fs::remove(outputs[0]);
    }
}

// A compressor never hands back a larger file: a source that fits the target already, or
// a pass that comes out no smaller than the source, leaves the source's bytes as the output.
TEST_F(CompressJob, ASourceTheOptionsWouldNotMakeSmallerIsKeptAsItIs)
{
    const struct {
        const char* name;
        json options;
        std::vector<std::uintmax_t> sizes;
        std::size_t passes;
    } cases[] = {
        {"the source fits the target", {{"mode", {{"kind", "target"}, {"mb", 2}}}}, {}, 0},
        {"a pass as large as the source", {{"mode", {{"kind", "quality"}, {"level", "low"}}}}, {kSourceBytes}, 1},
        {"a pass larger than the source", {{"mode", {{"kind", "quality"}, {"level", "high"}}}}, {kSourceBytes + 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.sizes);
        const JobOutputs outputs = run(c.options, false);
        EXPECT_EQ(outputs, JobOutputs{out.path() / "talk (compressed).mp4"});
        EXPECT_EQ(testing::read_file(outputs.at(0)), testing::read_file(source()));
        EXPECT_EQ(passes().size(), c.passes);
        EXPECT_EQ(progress.back(), 1);
        EXPECT_EQ(out.names(), std::vector<std::string>{"talk (compressed).mp4"}) << "no .part file is left";
        fs::remove(outputs[0]);
    }
    // A pass one byte smaller than the source is the output.
    start({kSourceBytes - 1});
    const JobOutputs smaller = run({{"mode", {{"kind", "quality"}, {"level", "low"}}}}, false);
    EXPECT_EQ(fs::file_size(smaller.at(0)), kSourceBytes - 1);
}

TEST_F(CompressJob, EachTargetPassReportsInItsOwnShareOfTheProgress)
{
    start({600000, 600000, 450000});
    run(kHalfMegabyte);
    // Half of each pass: 0.3 of the first pass's 0 to 0.6, 0.7 of 0.6 to 0.8, 0.9 of 0.8 to 1.
    ASSERT_EQ(progress.size(), 4U);
    EXPECT_NEAR(progress[0], 0.3, 1e-6);
    EXPECT_NEAR(progress[1], 0.7, 1e-6);
    EXPECT_NEAR(progress[2], 0.9, 1e-6);
    EXPECT_EQ(progress[3], 1);

    start({480000});
    run(kHalfMegabyte);
    EXPECT_EQ(out.names(), (std::vector<std::string>{"talk (compressed) (1).mp4", "talk (compressed).mp4"}));
    ASSERT_EQ(progress.size(), 2U);
    EXPECT_NEAR(progress[0], 0.3, 1e-6);
    EXPECT_EQ(progress[1], 1) << "straight to the end after a first pass that fits";
}

TEST_F(CompressJob, ATargetNoPassFitsUnderFailsAndLeavesNothing)
{
    start({600000, 510000, 501000});
    EXPECT_EQ(testing::error_text([&] { run(kHalfMegabyte); }),
              "the video did not fit in 0.5 MB after three tries; choose a larger size or a lower resolution");
    EXPECT_EQ(passes().size(), 3U);
    EXPECT_EQ(out.names(), std::vector<std::string>{});
}

TEST_F(CompressJob, QualityModeRetriesAFailingHardwareEncoderOnceInSoftware)
{
    const json medium = {{"mode", {{"kind", "quality"}, {"level", "medium"}}}};
    const json av1 = {{"mode", {{"kind", "quality"}, {"level", "medium"}}}, {"codec", "av1"}};
    // 25 x 320 x 240 x 0.07 / 1000 = 134.4, raised to the floor of 300.
    const struct {
        json options;
        bool hardware;
        std::vector<std::string> passes;
        bool succeeds;
    } cases[] = {
        {medium, true, {"h264_nvenc 300k", "libx264 300k"}, true},
        {medium, false, {"libx264 300k"}, true},
        {av1, true, {"libsvtav1 300k"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump() + (c.hardware ? " hardware" : ""));
        start({});
        if (c.succeeds) {
            const JobOutputs outputs = run(c.options, c.hardware);
            ASSERT_EQ(outputs.size(), 1U);
            EXPECT_EQ(progress.back(), 1);
            fs::remove(outputs[0]);
        } else {
            EXPECT_EQ(testing::error_text([&] { run(c.options, c.hardware); }),
                      "ffmpeg failed: [vost#0:0 @ 0x1] Error initializing output stream");
        }
        EXPECT_EQ(passes(), c.passes);
        EXPECT_EQ(out.names(), std::vector<std::string>{}) << "no .part file is left";
    }

    // Target sizes never ask for a hardware encoder.
    start({480000});
    EXPECT_EQ(run(kHalfMegabyte, true).size(), 1U);
    EXPECT_EQ(passes(), std::vector<std::string>{"libx264 300k"});
}

TEST_F(CompressJob, NoInputOrNoPictureFails)
{
    JobContext context = context_for(JobKind::Compress, json::object(), true);
    context.job.inputs.clear();
    EXPECT_EQ(testing::error_text([&] { run_compress_job(parse_compress_options(kHalfMegabyte), context); }),
              "no input");
    const fs::path sound = bin / "tone.m4a";
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound.string()});
    context.job.inputs = {sound.string()};
    EXPECT_EQ(testing::error_text([&] { run_compress_job(parse_compress_options(kHalfMegabyte), context); }),
              "Unsupported or damaged file: this file has no video track");
    EXPECT_EQ(passes(), std::vector<std::string>{});
    EXPECT_EQ(out.names(), std::vector<std::string>{});
}

TEST_F(CompressJob, APictureTooLargeIsRefusedBeforeFfmpegRuns)
{
    const fs::path wide = testing::make_picture_clip(bin / "wide.mkv", 8200, 100);
    EXPECT_EQ(testing::error_text([&] { run(kHalfMegabyte, true, wide); }),
              "Unsupported or damaged file: this video's picture is too large (8200\xC3\x97"
              "100); the app handles up to 8192 pixels a side and 40 megapixels");
    EXPECT_EQ(passes(), std::vector<std::string>{});
    EXPECT_EQ(out.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
