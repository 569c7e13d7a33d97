// The video job's own decisions against a stand-in ffmpeg (the probe is Debian's real
// FFprobe): when a hardware H.264 encoder is asked for, the one software retry, and what
// a failure leaves behind.
#include "engines/video/video_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/error.h"
#include "engines/video/stand_in_ffmpeg_test.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;
using testing::ScratchDir;

// Encoder test runs (their output is "-") all work, so the first hardware candidate is
// chosen. A conversion logs its encoder to "encoders" and fails for the encoders listed
// in "failing"; otherwise it writes its output (the last argument).
constexpr const char* kFfmpegStandIn = R"SH(dir=$(dirname "$0")
encoder=""; previous=""; last=""
for arg in "$@"; do
  if [ "$previous" = "-c:v" ] || [ "$previous" = "-c:a" -a -z "$encoder" ]; then encoder="$arg"; fi
  previous="$arg"; last="$arg"
done
[ "$last" = "-" ] && exit 0
echo "$encoder" >> "$dir/encoders"
if grep -qx "$encoder" "$dir/failing"; then echo "[vost#0:0 @ 0x1] Error initializing output stream" >&2; exit 1; fi
echo converted > "$last")SH";

// Fixture for jobs run inside the test process. The "encoders" log and the scripts that tests swap
// in sit in the base class's bin folder, finished files go to out, and tmp doubles as the job's
// temporary folder, so leftovers in either place can be listed by name.
class VideoJob : public testing::StandInFfmpegTest
{
  protected:
    // The second argument names the encoders that fail, one per line because the script matches
    // whole lines. libx264, mpeg4 and libmp3lame are not listed, so conversions with them succeed.
    VideoJob() : StandInFfmpegTest(kFfmpegStandIn, "h264_nvenc\nlibvpx-vp9\nlibsvtav1\n") {}

    // Builds the plan and the context from the same options. The hardware flag goes into the
    // context alone, so a test can vary it without touching the plan. A failing job throws out of
    // here.
    JobOutputs run(const json& options, bool hardware = true)
    {
        JobContext context = context_for(JobKind::Video, options, hardware);
        return run_video_job(parse_video_plan(options), context, {});
    }

    // One line per conversion attempt, oldest first, since the script appends. Encoder test runs
    // exit before the log is written and never show up, and with no conversion yet the list is
    // empty.
    std::vector<std::string> encoders() const { return testing::read_text_lines(bin / "encoders"); }

    // Must stay declared before tmp_dir, whose initializer reads this path. Members are destroyed
    // in reverse order, so the folder also outlives the TMPDIR setting that points to it.
    ScratchDir tmp;
    ScopedEnv tmp_dir{"TMPDIR", tmp.path().native()};
};

// Compares the whole encoder log with the expected attempts. MP4 with hardware allowed logs
// h264_nvenc, which fails, then libx264, which works. WebM and AV1 fail in encoders that are
// already software, so their single attempt is final and the error reaches the caller.
TEST_F(VideoJob, AFailingHardwareEncoderIsRetriedOnceInSoftware)
{
    // The encoders field is the complete log in order, so a second retry, or a retry where none is
    // due, shows up as an extra entry.
    const struct {
        json options;
        bool hardware;
        std::vector<std::string> encoders;
        bool succeeds;
    } cases[] = {
        {{{"format", "mp4"}}, true, {"h264_nvenc", "libx264"}, true},
        {{{"format", "mkv"}}, true, {"h264_nvenc", "libx264"}, true},
        {{{"format", "mp4"}}, false, {"libx264"}, true},
        {{{"format", "avi"}}, true, {"mpeg4"}, true},
        {{{"format", "webm"}}, true, {"libvpx-vp9"}, false},
        {{{"format", "mp4"}, {"codec", "av1"}}, true, {"libsvtav1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump() + (c.hardware ? " hardware" : ""));
        // The script only appends, so without this the log would still hold the attempts of the
        // case before.
        fs::remove(bin / "encoders");
        if (c.succeeds) {
            const JobOutputs outputs = run(c.options, c.hardware);
            ASSERT_EQ(outputs.size(), 1U);
            EXPECT_EQ(testing::read_file(outputs[0]), "converted\n");
            // Removed so that the check for an empty output folder below holds for successes and
            // failures alike.
            fs::remove(outputs[0]);
        } else {
            EXPECT_EQ(testing::error_text([&] { run(c.options, c.hardware); }),
                      "ffmpeg failed: [vost#0:0 @ 0x1] Error initializing output stream");
        }
        EXPECT_EQ(encoders(), c.encoders);
        EXPECT_EQ(out.names(), std::vector<std::string>{}) << "no .part file is left";
    }
}

// TMPDIR points at tmp, so a work folder left by a job would appear there. The three runs end in
// different ways: the subtitle file is missing, the conversion fails, and the conversion succeeds.
TEST_F(VideoJob, TheSubtitleWorkFolderIsRemovedWhateverHappens)
{
    const fs::path subtitles = tmp.write("Talk.SRT", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    const fs::path missing = tmp.path() / "gone.srt";
    EXPECT_EQ(testing::error_text([&] {
                  run({{"format", "mp4"}, {"subtitles", missing.string()}});
              }),
              "File not found: " + missing.string());
    EXPECT_EQ(testing::error_text([&] {
                  run({{"format", "webm"}, {"subtitles", subtitles.string()}});
              }),
              "ffmpeg failed: [vost#0:0 @ 0x1] Error initializing output stream");
    EXPECT_EQ(run({{"format", "mov"}, {"subtitles", subtitles.string()}}).size(), 1U);
    // One check at the end covers all three runs, because anything an earlier one left would still
    // be here. Talk.SRT is the user's own file and has to survive.
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"Talk.SRT"});
}

// The plan is made from the options alone and cannot know how many files there are, so both of
// these refusals come from running it with the context's inputs.
TEST_F(VideoJob, JobsWithoutInputsOrWithTooFewToJoinFail)
{
    JobContext context = context_for(JobKind::Video, json::object(), true);
    context.job.inputs.clear();
    EXPECT_EQ(testing::error_text([&] {
                  run_video_job(parse_video_plan({{"format", "mp4"}}), context, {});
              }),
              "no input");
    context.job.inputs = {clip().string()};
    EXPECT_EQ(testing::error_text([&] {
                  run_video_job(parse_video_plan({{"format", "mp4"}, {"merge", true}}), context, {});
              }),
              "Invalid options: choose at least two files to join");
}

// Each clip breaks one limit only. 8200 by 100 is too wide but just 0.82 megapixels, while 7000 by
// 6000 has both sides under 8192 but comes to 42 megapixels.
TEST_F(VideoJob, APictureTooLargeIsRefusedBeforeFfmpegRunsUnlessOnlyTheSoundIsTaken)
{
    const std::string limits = "); the app handles up to 8192 pixels a side and 40 megapixels";
    // The two escaped bytes are the multiplication sign in UTF-8. The literals are split after
    // them because a hex escape would otherwise take the digits that follow as part of itself.
    const std::pair<fs::path, std::string> clips[] = {
        {testing::make_picture_clip(tmp.path() / "wide.mkv", 8200, 100), "8200\xC3\x97"
                                                                         "100"},
        {testing::make_picture_clip(tmp.path() / "huge.mkv", 7000, 6000), "7000\xC3\x97"
                                                                          "6000"},
    };
    for (const auto& [clip, size] : clips) {
        SCOPED_TRACE(clip.filename().string());
        const std::string refusal = "Unsupported or damaged file: this video's picture is too large (" + size + limits;
        JobContext context = context_for(JobKind::Video, json::object(), true);
        context.job.inputs = {clip.string()};
        EXPECT_EQ(testing::error_text([&] {
                      run_video_job(parse_video_plan({{"format", "mp4"}}), context, {});
                  }),
                  refusal);
        // The oversized clip comes second here, after one that is fine, so looking at the first
        // input alone would not be enough.
        context.job.inputs = {this->clip().string(), clip.string()};
        EXPECT_EQ(testing::error_text([&] {
                      run_video_job(parse_video_plan({{"format", "mp4"}, {"merge", true}}), context, {});
                  }),
                  refusal);
        EXPECT_EQ(encoders(), std::vector<std::string>{});
        EXPECT_EQ(out.names(), std::vector<std::string>{});
        // The sound alone: FFmpeg never decodes the picture.
        context.job.inputs = {clip.string()};
        EXPECT_EQ(run_video_job(parse_video_plan({{"format", "mp3"}}), context, {}).size(), 1U);
        EXPECT_EQ(encoders(), std::vector<std::string>{"libmp3lame"});
        // The log and the outputs are cleared for the next clip, whose refusals are checked
        // against an empty log and an empty folder.
        fs::remove(bin / "encoders");
        for (const std::string& name : out.names())
            fs::remove(out / name);
    }
}

// A stand-in FFprobe that waits (far longer than a start takes) for the stand-in FFmpeg's
// conversion to have begun, notes whether it did, and then probes as Debian's does.
constexpr const char* kProbeAfterFfmpeg = R"SH(dir=$(dirname "$0"); i=0
while [ ! -e "$dir/encoders" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
[ -e "$dir/encoders" ] && echo yes > "$dir/ffmpeg-began-first"
exec /usr/bin/ffprobe "$@")SH";

// If the job waited for the probe before starting FFmpeg, the probe script would give up after 600
// waits of 0.05 seconds, about 30 seconds, and leave no marker. The test then fails instead of
// hanging.
TEST_F(VideoJob, TheSoundAloneAndACopiedTrimStartWhileTheFileIsProbed)
{
    testing::write_script(bin / "ffprobe", kProbeAfterFfmpeg);
    const std::pair<json, std::string> jobs[] = {
        {{{"format", "mp3"}}, "libmp3lame"},
        // The stand-in lists no packets, so the copy's cut is unproven and the trim is encoded
        // (in software: the stand-in refuses NVENC).
        {{{"format", "mp4"}, {"trim", {{"start", 0.5}}}}, "libx264"},
    };
    int number = 0;
    for (const auto& [options, encoder] : jobs) {
        SCOPED_TRACE(options.dump());
        // Both files must go before each job: an old log would release the waiting probe at once,
        // and an old marker would pass the check by itself.
        fs::remove(bin / "encoders");
        fs::remove(bin / "ffmpeg-began-first");
        // A file of its own: a probe remembered from another run would start no FFprobe.
        const fs::path clip = tmp.path() / ("fresh-" + std::to_string(++number) + ".mp4");
        fs::copy_file(this->clip(), clip);
        JobContext context = context_for(JobKind::Video, options, true);
        context.job.inputs = {clip.string()};
        std::vector<double> progress;
        context.progress = [&progress](double fraction) { progress.push_back(fraction); };
        EXPECT_EQ(run_video_job(parse_video_plan(options), context, {}).size(), 1U);
        EXPECT_TRUE(fs::exists(bin / "ffmpeg-began-first"));
        // Only the last attempt is compared, since the trim can log others before it falls back to
        // software.
        EXPECT_EQ(encoders().back(), encoder);
        EXPECT_EQ(progress.back(), 1.0);
    }
    EXPECT_EQ(out.names(), (std::vector<std::string>{"fresh-1.mp3", "fresh-2.mp4"}));
}

TEST_F(VideoJob, TheSoundIsConvertedAgainWhenTheProbeGivesAnotherCommandAndNeverWithoutOne)
{
    // The clip's sound is mono: Opus allows it at most 256 kbps, where stereo would have 320.
    const fs::path clip = tmp.path() / "mono.mp4";
    fs::copy_file(this->clip(), clip);
    const json opus = {{"format", "opus"}, {"audioKbps", 320}};
    JobContext context = context_for(JobKind::Video, opus, true);
    context.job.inputs = {clip.string()};
    // The loop logs any argument that follows -b:a. When it ends, previous holds the last
    // argument, the output path, and the script writes that file so the run counts as a success.
    testing::write_script(bin / "ffmpeg", "previous=''; for a; do [ \"$previous\" = -b:a ] && echo \"$a\" >> '" +
                                              (bin / "bitrates").native() +
                                              "'; previous=\"$a\"; last=\"$a\"; done\necho \"$previous\" > \"$last\"");
    EXPECT_EQ(run_video_job(parse_video_plan(opus), context, {}), JobOutputs{out / "mono.opus"});
    // The stand-in reports no progress, so the run started before the probe answered ends.
    EXPECT_EQ(testing::read_text_lines(bin / "bitrates"), (std::vector<std::string>{"320k", "256k"}));
    EXPECT_EQ(out.names(), std::vector<std::string>{"mono.opus"});

    // Neither a file without sound nor one that is no media file leaves anything.
    const fs::path silent = testing::make_picture_clip(tmp.path() / "silent.mkv", 64, 64);
    // Copies the picture and drops the sound, which gives a valid media file without an audio
    // track.
    testing::ffmpeg({"-i", silent.string(), "-an", "-c", "copy", (tmp.path() / "picture.mkv").string()});
    const fs::path notes = tmp.write("notes.mp4", "these are notes\n");
    const std::pair<fs::path, std::string> refused[] = {
        {tmp.path() / "picture.mkv", "Unsupported or damaged file: this file has no audio track"},
        {notes, "Unsupported or damaged file: not a media file ffmpeg can read: notes.mp4"},
    };
    for (const auto& [input, error] : refused) {
        context.job.inputs = {input.string()};
        EXPECT_EQ(testing::error_text([&] { run_video_job(parse_video_plan(opus), context, {}); }), error);
    }
    // The list is the same as before the refused inputs, so neither added an output or a partial
    // file.
    EXPECT_EQ(out.names(), std::vector<std::string>{"mono.opus"});
}

// FFmpeg and FFprobe that note they run, then never end.
constexpr const char* kHangingStandIn = R"SH(touch "$(dirname "$0")/$(basename "$0")-running"
while :; do sleep 0.05; done)SH";

TEST_F(VideoJob, AStopWhileTheProbeAndFfmpegRunBesideItEndsBothAndLeavesNothing)
{
    testing::write_script(bin / "ffmpeg", kHangingStandIn);
    testing::write_script(bin / "ffprobe", kHangingStandIn);
    int number = 0;
    for (const json& options : {json{{"format", "mp3"}}, json{{"format", "mp4"}, {"trim", {{"start", 0.5}}}}}) {
        SCOPED_TRACE(options.dump());
        // Markers from the round before would end the wait below too early, and the stop could
        // then arrive before either program runs.
        fs::remove(bin / "ffmpeg-running");
        fs::remove(bin / "ffprobe-running");
        const fs::path clip = tmp.path() / ("hanging-" + std::to_string(++number) + ".mp4");
        fs::copy_file(this->clip(), clip);
        JobContext context = context_for(JobKind::Video, options, true);
        context.job.inputs = {clip.string()};
        std::stop_source stop;
        context.stop = stop.get_token();
        std::string error;
        // The job blocks, so it gets its own thread while the test waits and stops it. The error
        // string is read only after the join, so the two threads never use it at once.
        std::thread job(
            [&] { error = testing::error_text([&] { run_video_job(parse_video_plan(options), context, {}); }); });
        // The wait is bounded: if a program never starts, the loop still ends, and the stop and
        // the join follow.
        const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
        while (!(fs::exists(bin / "ffmpeg-running") && fs::exists(bin / "ffprobe-running")) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request_stop();
        job.join();
        EXPECT_EQ(error, "Cancelled");
        EXPECT_EQ(out.names(), std::vector<std::string>{});
        // Each round has its own clip name, so a process that still carries this path on its
        // command line belongs to this job.
        EXPECT_EQ(testing::processes_mentioning(clip.string()), std::vector<pid_t>{});
    }
}

} // namespace
} // namespace ruvo
