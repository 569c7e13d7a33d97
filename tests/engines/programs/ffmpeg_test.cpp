/*
 * Checks how FFmpeg is started, followed and stopped through run_ffmpeg_with_progress, and the
 * text helpers around it. Progress lines on the child's standard output become fractions handed to
 * a callback, while its standard error supplies the text of a failure. Shell scripts placed where
 * RUVO_BIN_DIR points give exact output for the edge cases, and runs of the real program on a
 * small generated clip confirm the same behaviour. The remaining tests cover the errno found in
 * error lines and the choice of demuxers that the input guard allows.
 */
#include "engines/programs/ffmpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/system_reason.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
using testing::error_text;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

TEST(ProgressOfLine, ReadsOnlyTheTwoTimeKeys)
{
    struct Case {
        const char* line;
        std::optional<double> duration;
        std::optional<float> expected;
    };
    // The value is in microseconds and the duration in seconds: 5000000 of 10 s gives 0.5. An
    // unreadable value or an unknown duration gives no result, while a duration of zero or less
    // gives 0. The largest 64-bit number still parses and is capped at 1, but one more than that
    // is no number at all.
    const Case cases[] = {
        {"out_time_us=5000000", 10.0, 0.5F},
        {"out_time_ms=5000000", 10.0, 0.5F}, // FFmpeg writes microseconds under this key too
        {"out_time=00:00:05.000000", 10.0, std::nullopt},
        {"progress=continue", 10.0, std::nullopt},
        {"out_time_us=N/A", 10.0, std::nullopt},
        {"out_time_us=+2000000", 4.0, 0.5F},
        {"out_time_us=-2000000", 4.0, std::nullopt},
        {"out_time_us=+", 4.0, std::nullopt},
        {"out_time_us=++2", 4.0, std::nullopt},
        {"out_time_us=", 4.0, std::nullopt},
        {"out_time_us=18446744073709551616", 4.0, std::nullopt}, // past 64 bits
        {"out_time_us=18446744073709551615", 4.0, 1.0F},
        {"out_time_us=99000000", 4.0, 1.0F}, // never past the end
        {"out_time_us=0", 4.0, 0.0F},
        {"out_time_us=3000000", 0.0, 0.0F},
        {"out_time_us=3000000", -1.0, 0.0F},
        {"out_time_us=3000000", std::nullopt, std::nullopt},
        {"  out_time_us=1000000 \r", 4.0, 0.25F},
        {"\u00a0out_time_us=1000000\u2003", 4.0, 0.25F}, // Unicode spaces count too
        {"out_time_us =1000000", 4.0, std::nullopt},
        {"out_time_us= 1000000", 4.0, std::nullopt},
        {"out_time_usx=1000000", 4.0, std::nullopt},
        {"no equals sign", 4.0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_of_line(c.line, c.duration), c.expected) << c.line;
}

// A stand-in ffmpeg that writes the given standard output and error and exits with the code.
class StandIn : public ::testing::Test
{
  protected:
    // The script takes the name ffmpeg in the folder that RUVO_BIN_DIR names, so the runner starts
    // it in place of the real program. A second call replaces the first script.
    void install(const std::string& body) { write_script(dir_ / "ffmpeg", body); }
    // Returns the fractions in the order they were reported. The arguments passed on are mere
    // filler, since the scripts ignore them.
    std::vector<float> run(std::optional<double> duration)
    {
        std::vector<float> seen;
        run_ffmpeg_with_progress({"-i", "x"}, duration, [&](float f) { seen.push_back(f); }, std::nullopt, {});
        return seen;
    }

    // Must stay declared before bin_, whose initialiser reads this folder's path; members are
    // built in order of declaration and destroyed in reverse.
    ScratchDir dir_;
    ScopedEnv bin_{"RUVO_BIN_DIR", dir_.path().string()};
};

TEST_F(StandIn, ReportsEachTimeLineOfABlock)
{
    install("printf 'frame=10\\nout_time_us=5000000\\nout_time_ms=5000000\\nout_time=00:00:05.000000\\n"
            "progress=continue\\nout_time_us=N/A\\nout_time_us=10000000\\nprogress=end'\n");
    // Both time keys report, so one moment of 5 s appears twice as 0.5. The out_time and N/A lines
    // add nothing, and 10000000 gives the closing 1.0.
    EXPECT_EQ(run(10.0), (std::vector<float>{0.5F, 0.5F, 1.0F})); // the last line has no newline
    EXPECT_EQ(run(std::nullopt), std::vector<float>{});
}

TEST_F(StandIn, LinesSplitAcrossWritesStillCount)
{
    // The pauses make the key and the number arrive in separate reads, so the reader has to join
    // the pieces until the newline. Joined, they read out_time_us=2500000, a quarter of 10 s.
    install("printf 'out_ti'; sleep 0.1; printf 'me_us=2500'; sleep 0.1; printf '000\\n'\n");
    EXPECT_EQ(run(10.0), std::vector<float>{0.25F});
}

TEST_F(StandIn, FailsWithTheLastErrorLines)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // Blank lines are dropped and the last four others are joined with " | ", so a is missing from
    // a to e. The exit code does not appear in the text, and death by a signal reads the same as a
    // failing exit. In the last case 29 blank lines leave room for one earlier line, z.
    const Case cases[] = {
        {"printf 'a\\n\\nb\\nc\\nd\\ne\\n' >&2; exit 1", "ffmpeg failed: b | c | d | e"},
        {"exit 1", "ffmpeg failed"},
        {"printf '  \\n\\n' >&2; exit 3", "ffmpeg failed"},
        {"printf 'only\\n' >&2; kill -9 $$", "ffmpeg failed: only"},
        // Only the last 30 lines are kept: the four non-blank ones before them are gone.
        {"printf 'w\\nx\\ny\\nz\\n' >&2; i=0; while [ $i -lt 30 ]; do echo ' ' >&2; i=$((i+1)); done; exit 1",
         "ffmpeg failed"},
        {"printf 'w\\nx\\ny\\nz\\n' >&2; i=0; while [ $i -lt 29 ]; do echo ' ' >&2; i=$((i+1)); done; exit 1",
         "ffmpeg failed: z"},
    };
    for (const Case& c : cases) {
        install(c.script);
        EXPECT_EQ(error_text([&] { run(1.0); }), c.expected) << c.script;
    }
}

TEST_F(StandIn, RefusesProgressThatIsNotText)
{
    // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. The newline completes the line so
    // that it gets read, and the long sleep keeps the child alive, which makes a missing kill show
    // up as lost time.
    install("printf 'out_time_us=1\\377\\n'; sleep 30");
    const auto started = std::chrono::steady_clock::now();
    try {
        run(1.0);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s); // the child was killed, not awaited
}

TEST(FfmpegMissing, GivesTheEngineMissingText)
{
    ScratchDir empty;
    // Both variables point to an empty folder; with PATH left alone, an ffmpeg installed on the
    // machine could be found instead.
    ScopedEnv bin("RUVO_BIN_DIR", empty.path().string());
    ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(error_text([] { run_ffmpeg_with_progress({}, 1.0, [](float) {}, std::nullopt, {}); }),
              "The ffmpeg engine is missing. Reinstall the app (developers: run `make setup`).");
}

// Real FFmpeg runs on a clip made by its own test sources.
class RealFfmpeg : public ::testing::Test
{
  protected:
    // Runs once before the suite's first test, because encoding the clip for each test would be
    // slow. It makes 2 s of 320x240 video at 25 frames a second with a tone; the tests below only
    // read it or copy it.
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<ScratchDir>();
        ChildRunOptions options;
        options.time_limit = testing::kJobLimit;
        const ChildResult made = run_child(
            program_command("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f",
                                       "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-shortest",
                                       (*dir_ / "clip.mp4").string()}),
            options);
        ASSERT_EQ(made.exit_code, 0);
    }
    static void TearDownTestSuite() { dir_.reset(); }
    // Held by pointer so that the folder is created in SetUpTestSuite and removed in
    // TearDownTestSuite, not at the start and end of the program.
    static std::unique_ptr<ScratchDir> dir_;
};
std::unique_ptr<ScratchDir> RealFfmpeg::dir_;

TEST_F(RealFfmpeg, ReportsProgressUpToTheEnd)
{
    const std::filesystem::path out = dir_->path() / "progress.mkv";
    std::vector<float> seen;
    // FFmpeg writes the progress lines to its standard output because of "-progress pipe:1";
    // without it the callback would have nothing to report. The 2.0 is the clip's length in
    // seconds, against which the times are measured.
    run_ffmpeg_with_progress({"-y", "-i", (dir_->path() / "clip.mp4").string(), "-c:v", "mpeg4", "-c:a", "aac",
                              "-progress", "pipe:1", "-nostats", out.string()},
                             2.0, [&](float f) { seen.push_back(f); }, std::nullopt, {});
    ASSERT_FALSE(seen.empty());
    // Equal neighbours are allowed here, as both time keys of one block give the same fraction.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.front(), 0.0F);
    EXPECT_GT(seen.back(), 0.9F);
    EXPECT_LE(seen.back(), 1.0F);
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(RealFfmpeg, ResolvesRelativeNamesInTheWorkingFolder)
{
    ScratchDir work;
    // The input is copied into the working folder, so both bare names can be resolved there and
    // nowhere else.
    std::filesystem::copy_file(dir_->path() / "clip.mp4", work / "in.mp4");
    run_ffmpeg_with_progress({"-y", "-i", "in.mp4", "-t", "0.5", "-c", "copy", "out.mp4"}, std::nullopt, [](float) {},
                             work.path(), {});
    EXPECT_TRUE(std::filesystem::exists(work / "out.mp4"));
    // A working folder that does not exist gives the system's reason without the "ffmpeg failed"
    // prefix. The comparison stops after 27 characters, at the opening bracket, because the rest
    // is not fixed by this test.
    EXPECT_EQ(error_text([&] {
                  run_ffmpeg_with_progress({"-i", "in.mp4", "-f", "null", "-"}, std::nullopt, [](float) {},
                                           dir_->path() / "missing", {});
              }).substr(0, 27),
              "No such file or directory (");
}

TEST_F(RealFfmpeg, FailureNamesFfmpegAndItsLastLines)
{
    const std::string text = error_text([&] {
        run_ffmpeg_with_progress({"-i", (dir_->path() / "none.mp4").string(), "-f", "null", "-"}, 1.0, [](float) {},
                                 std::nullopt, {});
    });
    EXPECT_TRUE(text.starts_with("ffmpeg failed: ")) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

// /dev/full answers every write with "no space": FFmpeg reports it, its encoder's
// statistics ("final ratefactor" and the like) come last, and FFmpeg 5 ends with 0.
TEST_F(RealFfmpeg, AFullDiskIsToldAsAFullOutputFolder)
{
    const std::string text = error_text([&] {
        run_ffmpeg_with_progress(
            {"-y", "-i", (dir_->path() / "clip.mp4").string(), "-c:v", "libx264", "-f", "matroska", "/dev/full"}, 2.0,
            [](float) {}, std::nullopt, {});
    });
    EXPECT_EQ(text, "There is not enough space in the output folder");
}

TEST(SystemReasonIn, FindsWhyAFileCouldNotBeWrittenAmongOtherLines)
{
    // The expected reason is an errno value, and it may stand in a line before the last. With two
    // different reasons, the earlier line's ENOSPC is expected rather than the later EACCES. A
    // missing input gives nothing, as that is not a failure to write.
    const struct {
        std::vector<std::string> lines;
        std::optional<int> reason;
    } cases[] = {
        {{"[out#0/mp4 @ 0x55] Error opening output /out/.a.part: Read-only file system",
          "Error opening output file /out/.a.part.", "[libx264 @ 0x56] final ratefactor: 20.45"},
         EROFS},
        {{"Error opening output /out/.a.part: Permission denied"}, EACCES},
        {{"av_interleaved_write_frame(): No space left on device", "Error writing trailer: Permission denied",
          "[libx264 @ 0x56] kb/s:1234.5"},
         ENOSPC},
        {{"Error writing trailer of /out/.a.part: Disk quota exceeded"}, EDQUOT},
        {{"/in/clip.mp4: No such file or directory"}, std::nullopt},
        {{"[libx264 @ 0x56] final ratefactor: 20.45", "Conversion failed!"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(system_reason_in(c.lines), c.reason) << (c.lines.empty() ? "" : c.lines.front());
}

TEST_F(RealFfmpeg, AStopLeavesNoFfmpegRunning)
{
    const std::string out = (dir_->path() / "stopped-run.mkv").string();
    std::stop_source stop;
    std::atomic<bool> stopped = false;
    // The first report asks for the stop, so FFmpeg is known to be working by then. The exchange
    // lets the request be made once, however many reports still follow.
    const auto on_progress = [&](float) {
        if (!stopped.exchange(true)) stop.request_stop();
    };
    // Read at its own pace (-re), the source would take a minute.
    const std::string text = error_text([&] {
        run_ffmpeg_with_progress(
            {"-y", "-re", "-f", "lavfi", "-i", "testsrc2=s=320x240:d=60", "-progress", "pipe:1", "-nostats", out}, 60.0,
            on_progress, std::nullopt, stop.get_token());
    });
    EXPECT_EQ(text, "Cancelled");
    EXPECT_TRUE(stopped);
    // The output path is part of the command line, so it singles out this run among other ffmpeg
    // processes.
    EXPECT_TRUE(testing::processes_mentioning(out, "ffmpeg").empty());
}

// The guard keeps FFmpeg, like FFprobe, from following a playlist.
TEST_F(RealFfmpeg, GuardedInputRefusesPlaylists)
{
    const std::string playlist = dir_->write("list.ffconcat", "ffconcat version 1.0\nfile clip.mp4\n").string();
    // The guard goes in front of "-i" because FFmpeg applies input options to the next input named
    // after them.
    std::vector<std::string> args = media_input_guard_args();
    args.insert(args.end(), {"-i", playlist, "-f", "null", "-"});
    EXPECT_TRUE(error_text([&] {
                    run_ffmpeg_with_progress(args, 2.0, [](float) {}, std::nullopt, {});
                }).starts_with("ffmpeg failed: "));

    // The counterpart to the refusal: an ordinary clip passes under the same guard, shown by
    // error_text giving an empty string when nothing is thrown.
    args = media_input_guard_args();
    args.insert(args.end(), {"-i", (dir_->path() / "clip.mp4").string(), "-f", "null", "-"});
    EXPECT_EQ(error_text([&] { run_ffmpeg_with_progress(args, 2.0, [](float) {}, std::nullopt, {}); }), "");
}

// Each usual demuxer is one this FFprobe lists and the guard would allow anyway.
TEST(AllowedDemuxers, TheUsualOnesAreAllAllowedOnes)
{
    // Commas at both ends let each name be looked up as ",name,", so that a short name cannot
    // match inside a longer one.
    const std::string allowed = "," + allowed_demuxers(run_program("ffprobe", {"-hide_banner", "-demuxers"}, {})) + ",";
    std::istringstream usual{std::string(usual_demuxers())};
    int count = 0;
    for (std::string name; std::getline(usual, name, ','); ++count)
        EXPECT_NE(allowed.find("," + name + ","), std::string::npos) << name;
    // An empty list would pass the loop without a single check, so a minimum number of names is
    // required.
    EXPECT_GT(count, 10);
}

TEST(AllowedDemuxers, KeepsEveryDemuxerThatOpensNothingElse)
{
    // The rows start after the " --" line, and a row needs a D to count, which leaves out the mp4
    // muxer. Of the demuxers, concat, hls, dash, imf and lavfi are dropped. A row with several
    // names, such as mov,mp4,m4a, is kept whole and in its place.
    const std::string listing = "File formats:\n"
                                " D. = Demuxing supported\n"
                                " .E = Muxing supported\n"
                                " --\n"
                                " D  aac             raw ADTS AAC (Advanced Audio Coding)\n"
                                " D  concat          Virtual concatenation script\n"
                                " D  hls             Apple HTTP Live Streaming\n"
                                " D  mov,mp4,m4a,3gp,3g2,mj2 QuickTime / MOV\n"
                                " D  dash            Dynamic Adaptive Streaming over HTTP\n"
                                " D  imf             IMF (Interoperable Master Format)\n"
                                " D  lavfi           Libavfilter virtual input device\n"
                                " DE matroska,webm   Matroska / WebM\n"
                                "  E mp4             MP4 (MPEG-4 Part 14)\n"
                                "\n";
    EXPECT_EQ(allowed_demuxers(listing), "aac,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm");
    // Without the " --" line no row is taken, although the second line looks like one.
    EXPECT_EQ(allowed_demuxers("no table here\n D  aac x\n"), "");
}

} // namespace
} // namespace ruvo
