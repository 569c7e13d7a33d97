// Subtitles from speech inside the video job: with the real whisper of the program folder
// and its tiny generated model on real speech, and with a stand-in whisper for what the
// real program cannot be made to do (fail with many lines, flood its pipes, print bytes
// that are not UTF-8, hang).
#include "engines/video/auto_subtitles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "engines/programs/whisper.h"
#include "engines/video/video_job.h"
#include "runtime/processors.h"
#include "support/error_text.h"
#include "support/media_tools.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"
#include "support/whisper_model.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::error_text;
using testing::ffmpeg;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;

// What the tiny model hears in any recording.
const std::string kHeard = "1\n00:00:00,000 --> 00:00:03,000\n And so my fellow Americans,\n\n"
                           "2\n00:00:03,000 --> 00:00:08,900\n ask not what your country can do for you, ask what "
                           "you can\n\n"
                           "3\n00:00:08,900 --> 00:00:11,000\n do for your country.\n\n";

// Records its arguments, then behaves as the file "mode" says.
constexpr const char* kWhisperStandIn = R"SH(dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args"
out=""; previous=""
for arg in "$@"; do
  if [ "$previous" = "-of" ]; then out="$arg"; fi
  previous="$arg"
done
case "$(cat "$dir/mode")" in
  six) echo "progress = 10%" >&2
       for i in 1 2 3 4 5 6; do echo "line $i" >&2; done
       echo "progress = 20%" >&2
       exit 3 ;;
  flood) yes "standard output" | head -c 4000000
         yes "error output" | head -c 4000000 >&2
         printf '1\n00:00:00,000 --> 00:00:01,000\nLoud\n' > "$out.srt" ;;
  bytes) printf '\377\376 bad\n' >&2; exit 1 ;;
  hang) echo $$ > "$dir/pid"; exec sleep 60 ;;
  empty) printf ' \n\n' > "$out.srt" ;;
  *) echo "whisper_print_progress_callback: progress =  40%" >&2
     printf '1\n00:00:01,000 --> 00:00:02,000\nHello\n' > "$out.srt" ;;
esac)SH";

// Shared fixture: the clips are encoded once per suite, while each test gets its own empty output
// and temporary folder. TMPDIR points at `tmp` while a test runs, so a work folder the job leaves
// behind shows up in tmp.names(), and out.names() shows stray or partial outputs in the same way.
class AutoSubtitles : public ::testing::Test
{
  protected:
    // Runs before the first fixture is constructed, so the clips are made before TMPDIR is
    // redirected. The black picture source has no duration of its own; -shortest is what ends
    // speech.mp4 with the recording, and without it the encode would not finish.
    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<ScratchDir>();
        // The folder has to exist before StandInWhisper writes its script, model and mode files
        // there.
        fs::create_directories(clips_->path() / "bin");
        // Real speech under a black picture; the same speech alone; a picture alone.
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25", "-i", testing::jfk_recording().string(),
                "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", clip("speech.mp4")});
        ffmpeg({"-i", testing::jfk_recording().string(), "-c:a", "libmp3lame", clip("song.mp3")});
        // There is no sound input here, so the file has no audio stream at all, which is different
        // from a silent one. d=1 bounds the otherwise endless picture.
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                clip("mute.mp4")});
    }
    static void TearDownTestSuite() { clips_.reset(); }
    static std::string clip(const std::string& name) { return (clips_->path() / name).string(); }

    // Runs one job on the input; the progress it reported goes to `progress`.
    JobOutputs run(
        const std::string& input, const json& options, std::stop_token stop = {},
        std::function<void(double)> progress = [](double) {})
    {
        JobContext context;
        context.job.tool = JobKind::Video;
        context.job.inputs = {input};
        context.job.output_dir = out.path().string();
        context.job.options = options;
        context.stop = std::move(stop);
        context.progress = std::move(progress);
        // The job asks this callback where the model is. An empty `model` answers "not there",
        // which is how a test plays the case of a model that was not downloaded; any id other than
        // SpeechStandard gets the same answer.
        return run_video_job(parse_video_plan(options), context, [this](ModelId id) -> std::optional<fs::path> {
            if (id != ModelId::SpeechStandard || model.empty()) return std::nullopt;
            return model;
        });
    }

    // The update is shallow: a top-level key in `more` replaces the whole value. A test that
    // passes its own "autoSubtitles" to add a language must therefore repeat "model" and "mode",
    // and the `mode` argument then has no effect.
    static json subtitles(const std::string& mode, const json& more = json::object())
    {
        json options{{"format", "mp4"}, {"autoSubtitles", {{"model", "standard"}, {"mode", mode}}}};
        options.update(more);
        return options;
    }

    ScratchDir out;
    ScratchDir tmp;
    // Must stay below `tmp`, because members are initialised in declaration order and this one
    // reads tmp.path().
    ScopedEnv tmp_env{"TMPDIR", tmp.path().native()};
    fs::path model;
    // Static, since SetUpTestSuite has no fixture object to store it in; the tests share these
    // clips and must not change them.
    static inline std::unique_ptr<ScratchDir> clips_;
};

class RealWhisper : public AutoSubtitles
{
  protected:
    // The model is made (into the temporary folder) before a test moves that folder.
    static void SetUpTestSuite()
    {
        // This function hides the base version, so the clips are made only if it is called here.
        // The base TearDownTestSuite is inherited and still runs.
        AutoSubtitles::SetUpTestSuite();
        testing::tiny_whisper_model();
    }

    void SetUp() override
    {
        const auto programs = testing::test_programs();
        // Skipping in SetUp also skips the test body, so the tests never run with `model` empty
        // and `bin_` unset.
        if (!programs) GTEST_SKIP() << "RUVO_TEST_PROGRAMS is not set (run through ctest)";
        model = testing::tiny_whisper_model();
        bin_ = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", programs->native());
    }

  private:
    // A pointer because the folder is known only once SetUp has found the programs; it lasts until
    // the fixture is destroyed.
    std::unique_ptr<ScopedEnv> bin_;
};

TEST_F(RealWhisper, FileModeGivesTheCuesAlone)
{
    std::vector<double> progress;
    const JobOutputs outputs =
        run(clip("speech.mp4"),
            subtitles("file", {{"autoSubtitles", {{"model", "standard"}, {"mode", "file"}, {"language", "en"}}}}), {},
            [&](double value) { progress.push_back(value); });
    // The options still name mp4 as the format, yet file mode writes no video: the .srt is the
    // whole result.
    EXPECT_EQ(outputs, JobOutputs{out.path() / "speech.srt"});
    EXPECT_EQ(read_file(outputs.at(0)), kHeard);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.front(), 0.05);
    EXPECT_DOUBLE_EQ(progress.back(), 1);
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});

    // Sound alone, "converted" to WAV: the subtitles are the only output.
    const JobOutputs song =
        run(clip("song.mp3"), {{"format", "wav"}, {"autoSubtitles", {{"model", "standard"}, {"mode", "file"}}}});
    EXPECT_EQ(song, JobOutputs{out.path() / "song.srt"});
    EXPECT_EQ(out.names(), (std::vector<std::string>{"song.srt", "speech.srt"}));
}

TEST_F(RealWhisper, BurnModeDrawsTheCuesMovedToTheTrimmedClock)
{
    // The shifted subtitles exist only while the job runs, so the progress callback copies them
    // out before the work folder is removed.
    std::string burned_copy;
    std::vector<double> progress;
    const auto watch = [&](double value) {
        progress.push_back(value);
        // Once the conversion runs, the copy it draws sits in the work folder.
        if (value > 0.5 && burned_copy.empty())
            for (const std::string& name : tmp.names())
                if (fs::exists(tmp.path() / name / "subs.srt")) burned_copy = read_file(tmp.path() / name / "subs.srt");
    };
    const JobOutputs outputs = run(clip("speech.mp4"), subtitles("burn", {{"trim", {{"start", 1.5}}}}), {}, watch);
    ASSERT_EQ(outputs, (JobOutputs{out.path() / "speech.mp4", out.path() / "speech.srt"}));
    // Two clocks are in play. The saved file counts from the trimmed start and equals what whisper
    // heard, while the copy used for drawing is moved back onto the source's clock by the 1.5 s
    // trim: 00:00:08,900 becomes 00:00:10,400.
    EXPECT_EQ(read_file(outputs[1]), kHeard) << "the saved subtitles count from the trimmed start";
    EXPECT_EQ(burned_copy, "1\n00:00:01,500 --> 00:00:04,500\n And so my fellow Americans,\n\n"
                           "2\n00:00:04,500 --> 00:00:10,400\n ask not what your country can do for you, ask what "
                           "you can\n\n"
                           "3\n00:00:10,400 --> 00:00:12,500\n do for your country.\n");
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The first value at or above 0.5 must be 0.5 itself, so the halfway point is reported exactly
    // and not jumped over.
    EXPECT_LE(*std::find_if(progress.begin(), progress.end(), [](double v) { return v >= 0.5; }), 0.5)
        << "the speech fills the first half";
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});

    EXPECT_EQ(testing::probe_entries(outputs[0], "stream=codec_type"), "video\naudio");
    // One second into the trimmed output lies inside the first cue, which the saved file places at
    // 0 to 3 s. The frame is written to `out` only after the outputs were compared.
    const fs::path frame = testing::frame_at(outputs[0], 1, out.path() / "frame.png");
    // The source picture is black, so bright pixels can only come from drawn text. It is looked
    // for in the bottom 80 of 240 rows, and the top 120 rows must stay dark.
    EXPECT_GT(testing::brightest_in(frame, "320x80+0+160"), 0.8) << "the first cue is drawn";
    EXPECT_LT(testing::brightest_in(frame, "320x120+0+0"), 0.2);
}

class StandInWhisper : public AutoSubtitles
{
  protected:
    // The bin folder is shared by the whole suite, so the records of the previous test are
    // deleted. A stale "pid" would end the wait of the cancelling test at once with the number of
    // an old process.
    void SetUp() override
    {
        testing::write_script(bin / "whisper", kWhisperStandIn);
        model = bin / "ggml-base.bin";
        std::ofstream(model) << "model";
        fs::remove(bin / "args");
        fs::remove(bin / "pid");
    }
    // Call it before run(): the script reads "mode" each time it starts. The temporary stream is
    // closed at the end of the statement, so the word is on disk by then.
    void behave(const std::string& mode) const { std::ofstream(bin / "mode") << mode; }

    // Made with the clips, outside the temporary folder the tests watch.
    fs::path bin = clips_->path() / "bin";
    ScopedEnv bin_env{"RUVO_BIN_DIR", bin.native()};
};

TEST_F(StandInWhisper, RunsWithTheFullCommandLineAndReportsItsProgress)
{
    behave("ok");
    std::vector<double> progress;
    const json options = subtitles(
        "file",
        {{"autoSubtitles", {{"model", "standard"}, {"mode", "file"}, {"language", "am"}, {"translate", true}}}});
    EXPECT_EQ(run(clip("speech.mp4"), options, {}, [&](double value) { progress.push_back(value); }),
              JobOutputs{out.path() / "speech.srt"});
    const std::string args = read_file(bin / "args");
    // The work folder's full name is not known beforehand, so it is cut out of the recorded
    // arguments: from the TMPDIR prefix up to "/speech.wav".
    const std::size_t work_at = args.find(tmp.path().string() + "/ruvo-work-");
    ASSERT_NE(work_at, std::string::npos) << args;
    const std::string work = args.substr(work_at, args.find("/speech.wav") - work_at);
    // Depends on the machine, so it is computed with the functions from the program instead of
    // being written down as a number.
    const std::string threads = std::to_string(whisper_threads_for(usable_processors()));
    EXPECT_EQ(args, "-m\n" + model.string() + "\n-f\n" + work + "/speech.wav\n-osrt\n-of\n" + work +
                        "/subs\n-l\nam\n-t\n" + threads + "\n-pp\n-ml\n60\n-sow\n-tr\n");
    EXPECT_EQ(progress.size(), 3U);
    EXPECT_DOUBLE_EQ(progress.at(0), 0.05);
    // In file mode whisper's own progress fills the range from 0.05 to 1, so its 40 % arrives as
    // 0.05 + 0.40 x 0.95 = 0.43.
    EXPECT_NEAR(progress.at(1), 0.43, 1e-6);
    EXPECT_DOUBLE_EQ(progress.at(2), 1);
}

// In "six" the progress lines are dropped and only the last four of the remaining lines are
// quoted. In "bytes" each of the two invalid bytes becomes one U+FFFD, which is EF BF BD in UTF-8.
// "empty" exits normally but writes only white space, which counts as no speech.
TEST_F(StandInWhisper, EveryFailureSaysWhatHappenedAndLeavesNothing)
{
    const struct {
        const char* mode;
        std::string input;
        std::string error;
    } cases[] = {
        {"six", clip("speech.mp4"), "whisper failed: line 3 | line 4 | line 5 | line 6"},
        {"bytes", clip("speech.mp4"), "whisper failed: \xEF\xBF\xBD\xEF\xBF\xBD bad"},
        {"empty", clip("speech.mp4"), "no speech was found in this file"},
        {"ok", clip("mute.mp4"),
         "Unsupported or damaged file: this file has no audio, so there is no speech to turn into subtitles"},
    };
    for (const auto& c : cases) {
        behave(c.mode);
        // Removed before every case, so the check after the loop speaks for the last one alone,
        // the clip without sound.
        fs::remove(bin / "args");
        EXPECT_EQ(error_text([&] { run(c.input, subtitles("burn")); }), c.error) << c.mode;
        EXPECT_EQ(out.names(), std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(tmp.names(), std::vector<std::string>{}) << c.mode;
    }
    EXPECT_FALSE(fs::exists(bin / "args")) << "a file without sound never reaches whisper";

    model.clear();
    EXPECT_EQ(error_text([&] { run(clip("speech.mp4"), subtitles("file")); }),
              "Invalid options: download the speech model first (it is needed once)");
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

// The script writes 4,000,000 bytes to standard output, then as many to standard error, far more
// than a pipe holds. It creates the .srt only after both, so a job that left either pipe unread
// would wait forever and never see the file.
TEST_F(StandInWhisper, AFloodOnBothPipesDoesNotStallIt)
{
    behave("flood");
    const JobOutputs outputs = run(clip("speech.mp4"), subtitles("file"));
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_EQ(read_file(outputs[0]), "1\n00:00:00,000 --> 00:00:01,000\nLoud\n");
}

TEST_F(StandInWhisper, CancellingKillsAHangingWhisper)
{
    behave("hang");
    // Declared before `job` on purpose: the future of std::async waits in its destructor, so on an
    // early return the thread ends before the stop source it refers to is destroyed.
    std::stop_source stop;
    auto job =
        std::async(std::launch::async, [&] { return run(clip("speech.mp4"), subtitles("burn"), stop.get_token()); });
    // The speech is extracted first, which takes a while on a slow machine.
    for (int i = 0; i < 6000 && !fs::exists(bin / "pid"); ++i)
        std::this_thread::sleep_for(20ms);
    // The script writes its pid and then replaces itself with sleep through exec, so this number
    // belongs to the hanging process itself and not to a parent shell.
    const std::optional<pid_t> pid = testing::read_pid_file(bin / "pid");
    ASSERT_TRUE(pid.has_value());
    stop.request_stop();
    // get() rethrows on this thread the exception that ended the job, which is where the message
    // comes from.
    EXPECT_EQ(error_text([&] { job.get(); }), "Cancelled");
    EXPECT_TRUE(testing::process_ends_soon(*pid));
    EXPECT_EQ(out.names(), std::vector<std::string>{});
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
