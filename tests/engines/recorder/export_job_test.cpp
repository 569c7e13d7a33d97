// The export job's own decisions against a stand-in ffmpeg (the probe is Debian's real
// FFprobe): the encoder and its one software retry, the output's name, the card texts
// FFmpeg finds in its current folder, and what a failure leaves behind.
#include "engines/recorder/export_job.h"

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

// Encoder test runs (their output is "-") all work. An export logs its video encoder to
// "encoders", keeps a copy of the intro's text file from its current folder, and fails
// for the encoders listed in "failing"; otherwise it writes its output (the last argument).
constexpr const char* kFfmpegStandIn = R"SH(dir=$(dirname "$0")
encoder=""; previous=""; last=""
for arg in "$@"; do
  [ "$previous" = "-c:v" ] && encoder="$arg"
  previous="$arg"; last="$arg"
done
[ "$last" = "-" ] && exit 0
echo "$encoder" >> "$dir/encoders"
[ -f intro.txt ] && cp intro.txt "$dir/intro-seen"
if grep -qx "$encoder" "$dir/failing"; then echo "[vost#0:0 @ 0x1] Error initializing output stream" >&2; exit 1; fi
echo exported > "$last")SH";

const json kOnePart{{"segments", {{{"start", 0}, {"end", 1}}}}};

class ExportJob : public testing::StandInFfmpegTest
{
  protected:
    ExportJob() : StandInFfmpegTest(kFfmpegStandIn, "h264_nvenc\n") {}

    JobOutputs run(const json& options, bool hardware = true)
    {
        JobContext context = context_for(JobKind::Recorder, options, hardware);
        context.progress = [this](double fraction) { progress.push_back(fraction); };
        return run_export_job(parse_export_options(options), context);
    }

    std::vector<std::string> encoders() const { return testing::read_text_lines(bin / "encoders"); }

    std::vector<double> progress;
    ScratchDir tmp;
    ScopedEnv tmp_dir{"TMPDIR", tmp.path().native()};
};

TEST_F(ExportJob, AFailingHardwareEncoderIsRetriedOnceInSoftware)
{
    const JobOutputs first = run(kOnePart);
    EXPECT_EQ(encoders(), (std::vector<std::string>{"h264_nvenc", "libx264"}));
    EXPECT_EQ(first, JobOutputs{out / "talk (edited).mp4"});
    EXPECT_EQ(testing::read_file(first.at(0)), "exported\n");
    EXPECT_EQ(progress.back(), 1);

    fs::remove(bin / "encoders");
    const JobOutputs second = run(kOnePart, false);
    EXPECT_EQ(encoders(), std::vector<std::string>{"libx264"}) << "no graphics card's encoder when it is turned off";
    EXPECT_EQ(second, JobOutputs{out / "talk (edited) (1).mp4"});

    fs::remove(bin / "encoders");
    bin.write("failing", "h264_nvenc\nlibx264\n");
    EXPECT_EQ(testing::error_text([&] { run(kOnePart); }),
              "ffmpeg failed: [vost#0:0 @ 0x1] Error initializing output stream");
    EXPECT_EQ(encoders(), (std::vector<std::string>{"h264_nvenc", "libx264"})) << "one retry, no more";
    EXPECT_EQ(out.names(), (std::vector<std::string>{"talk (edited) (1).mp4", "talk (edited).mp4"}))
        << "no .part file is left";
    EXPECT_EQ(tmp.names(), std::vector<std::string>{}) << "no work folder is left";
}

TEST_F(ExportJob, CardTextsWaitInTheWorkFolderFfmpegRunsIn)
{
    json options = kOnePart;
    options["intro"] = {{"text", "\n  50% off \\o/ \n"}};
    EXPECT_EQ(run(options).size(), 1U);
    EXPECT_EQ(testing::read_file(bin / "intro-seen"), "50\\% off \\\\o/");
    EXPECT_EQ(tmp.names(), std::vector<std::string>{}) << "the work folder is removed after success";
}

TEST_F(ExportJob, MissingInputsAndSilentFilesFailCleanly)
{
    JobContext context = context_for(JobKind::Recorder, kOnePart, true);
    context.job.inputs.clear();
    EXPECT_EQ(testing::error_text([&] { run_export_job(parse_export_options(kOnePart), context); }), "no input");

    const fs::path tone = tmp.path() / "tone.m4a";
    testing::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", tone.string()});
    context.job.inputs = {tone.string()};
    EXPECT_EQ(testing::error_text([&] { run_export_job(parse_export_options(kOnePart), context); }),
              "Unsupported or damaged file: this file has no video");
    EXPECT_EQ(out.names(), std::vector<std::string>{});
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"tone.m4a"});

    context.job.inputs = {testing::make_picture_clip(bin / "wide.mkv", 8200, 100).string()};
    EXPECT_EQ(testing::error_text([&] { run_export_job(parse_export_options(kOnePart), context); }),
              "Unsupported or damaged file: this video's picture is too large (8200\xC3\x97"
              "100); the app handles up to 8192 pixels a side and 40 megapixels");
    EXPECT_EQ(encoders(), std::vector<std::string>{});
    EXPECT_EQ(out.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
