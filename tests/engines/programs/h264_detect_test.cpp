// The H.264 encoder detection against a stand-in ffmpeg whose behaviour per encoder the
// test chooses, and once against Debian's real ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "engines/programs/h264_detect.h"
#include "engines/programs/program_runner.h"
#include "platform/program_search.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;

// Appends its whole argument list to "calls" and the encoder after "-c:v" to "encoders",
// then behaves as the file named after the encoder says: "works" exits 0; "hangs" writes
// its process id to "{encoder}.pid" and sleeps; "waits" writes the id and exits 0 once a
// file "release" appears; anything else (no file) fails as FFmpeg does for an encoder it
// does not know.
constexpr const char* kFfmpegStandIn = R"SH(dir=$(dirname "$0")
echo "$*" >> "$dir/calls"
encoder=""; previous=""
for arg in "$@"; do
  if [ "$previous" = "-c:v" ]; then encoder="$arg"; fi
  previous="$arg"
done
echo "$encoder" >> "$dir/encoders"
case "$(cat "$dir/$encoder" 2>/dev/null)" in
  works) exit 0 ;;
  hangs) echo $$ > "$dir/$encoder.pid"; exec sleep 60 ;;
  waits) echo $$ > "$dir/$encoder.pid"
         while [ ! -f "$dir/release" ]; do sleep 0.02; done
         exit 0 ;;
  *) echo "[vost#0:0 @ 0x1] Unknown encoder '$encoder'" >&2; exit 8 ;;
esac)SH";

// The three encoders a Linux computer can have, as if it had all three devices.
const H264CandidatesFn kAllHere = [] {
    return std::vector<H264Encoder>{H264Encoder::Nvenc, H264Encoder::Qsv, H264Encoder::Amf};
};

// The answer of a pick that must come soon; none when it did not come within a minute, so
// that a caller left waiting fails the test instead of hanging it.
std::optional<H264Encoder> pick_soon(H264Detection& detection)
{
    std::stop_source give_up;
    auto answer = std::async(std::launch::async, [&] { return detection.pick(give_up.get_token()); });
    if (answer.wait_for(testing::kEventLimit) != std::future_status::ready) give_up.request_stop();
    try {
        return answer.get();
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

class H264Detect : public ::testing::Test
{
  protected:
    void SetUp() override { testing::write_script(bin / "ffmpeg", kFfmpegStandIn); }

    void behave(const std::string& encoder, const std::string& behaviour) const { bin.write(encoder, behaviour); }
    std::vector<std::string> encoders_tried() const { return testing::read_text_lines(bin / "encoders"); }
    std::vector<std::string> calls() const { return testing::read_text_lines(bin / "calls"); }
    pid_t pid_of(const std::string& encoder) const
    {
        const fs::path file = bin / (encoder + ".pid");
        for (int i = 0; i < 6000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(10ms);
        const auto pid = testing::read_pid_file(file);
        if (!pid) ADD_FAILURE() << "the " << encoder << " test run did not start";
        return pid.value_or(0);
    }
    // Waits (up to a minute) until the stand-in was started `count` times.
    bool runs_seen(std::size_t count) const
    {
        for (int i = 0; i < 6000; ++i) {
            if (encoders_tried().size() >= count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    ScratchDir bin;
    ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().native()};
};

TEST_F(H264Detect, FirstWorkingCandidateIsTheAnswerAfterTryingThoseBeforeIt)
{
    struct Case {
        std::set<std::string> working;
        H264Encoder answer;
        std::vector<std::string> tried;
    };
    const std::vector<Case> cases = {
        {{"h264_nvenc"}, H264Encoder::Nvenc, {"h264_nvenc"}},
        {{"h264_amf"}, H264Encoder::Amf, {"h264_nvenc", "h264_qsv", "h264_amf"}},
        {{"h264_qsv", "h264_amf"}, H264Encoder::Qsv, {"h264_nvenc", "h264_qsv"}},
        // Media Foundation, Video Toolbox and the software encoder are never tested, even
        // when they would work.
        {{"h264_mf", "h264_videotoolbox", "libx264"}, H264Encoder::Software, {"h264_nvenc", "h264_qsv", "h264_amf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.working.begin());
        ScratchDir own;
        ScopedEnv own_bin("RUVO_BIN_DIR", own.path().native());
        testing::write_script(own / "ffmpeg", kFfmpegStandIn);
        for (const std::string& encoder : c.working)
            own.write(encoder, "works");
        H264Detection detection(10s, kAllHere);
        EXPECT_EQ(detection.pick({}), c.answer);
        EXPECT_EQ(testing::read_text_lines(own / "encoders"), c.tried);
        EXPECT_EQ(detection.stored(), c.answer);
    }
}

TEST_F(H264Detect, EachCandidateGetsTheExactTestArguments)
{
    H264Detection detection(10s, kAllHere);
    EXPECT_EQ(detection.pick({}), H264Encoder::Software);
    const std::string head = "-hide_banner -nostdin -v error -f lavfi -i color=c=black:s=256x256:r=30 -frames:v 5 ";
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           head + "-c:v h264_nvenc -pix_fmt yuv420p -f null -",
                           head + "-c:v h264_qsv -pix_fmt nv12 -f null -",
                           head + "-c:v h264_amf -pix_fmt nv12 -f null -",
                       }));
}

TEST_F(H264Detect, AnswerIsKeptWithoutFurtherRuns)
{
    H264Detection detection(10s, kAllHere);
    EXPECT_EQ(detection.pick({}), H264Encoder::Software);
    // A driver that appears later changes nothing for this process.
    behave("h264_nvenc", "works");
    EXPECT_EQ(detection.pick({}), H264Encoder::Software);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(detection.pick(stopped.get_token()), H264Encoder::Software);
    EXPECT_EQ(detection.known_or_start(), H264Encoder::Software);
    EXPECT_EQ(encoders_tried().size(), 3u);
}

TEST_F(H264Detect, MissingFfmpegGivesSoftware)
{
    ScratchDir empty;
    ScopedEnv no_bin("RUVO_BIN_DIR", empty.path().native());
    ScopedEnv no_path("PATH", empty.path().native());
    H264Detection detection(10s, kAllHere);
    EXPECT_EQ(detection.pick({}), H264Encoder::Software);
    EXPECT_EQ(detection.stored(), H264Encoder::Software);
}

TEST_F(H264Detect, HangingCandidateIsGivenUpAtTheLimitAndTheNextTried)
{
    behave("h264_nvenc", "hangs");
    behave("h264_qsv", "works");
    H264Detection detection(1s, kAllHere);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(detection.pick({}), H264Encoder::Qsv);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 30s) << "the hanging run (60 s) was waited for";
    EXPECT_TRUE(testing::process_ends_soon(pid_of("h264_nvenc")));
    EXPECT_EQ(encoders_tried(), (std::vector<std::string>{"h264_nvenc", "h264_qsv"}));
}

TEST_F(H264Detect, TwoCallersAtOnceShareOneDetection)
{
    behave("h264_nvenc", "waits");
    H264Detection detection(10s, kAllHere);
    auto first = std::async(std::launch::async, [&] { return detection.pick({}); });
    ASSERT_TRUE(runs_seen(1));
    auto second = std::async(std::launch::async, [&] { return detection.pick({}); });
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second caller did not wait";
    bin.write("release", "");
    EXPECT_EQ(first.get(), H264Encoder::Nvenc);
    EXPECT_EQ(second.get(), H264Encoder::Nvenc);
    EXPECT_EQ(encoders_tried(), std::vector<std::string>{"h264_nvenc"});
}

TEST_F(H264Detect, CancelKillsTheTestRunAndLeavesTheCellEmpty)
{
    behave("h264_nvenc", "hangs");
    H264Detection detection(10s, kAllHere);
    std::stop_source cancel;
    auto first = std::async(std::launch::async, [&] { return detection.pick(cancel.get_token()); });
    const pid_t pid = pid_of("h264_nvenc");
    cancel.request_stop();
    try {
        first.get();
        ADD_FAILURE() << "a cancelled detection gave an answer";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    EXPECT_TRUE(testing::process_ends_soon(pid));
    EXPECT_EQ(detection.stored(), std::nullopt);
    // Only the cancelled candidate ran: the stop was not taken for its failure.
    EXPECT_EQ(encoders_tried(), std::vector<std::string>{"h264_nvenc"});

    behave("h264_nvenc", "works");
    EXPECT_EQ(pick_soon(detection), H264Encoder::Nvenc);
    EXPECT_EQ(encoders_tried(), (std::vector<std::string>{"h264_nvenc", "h264_nvenc"}));
}

TEST_F(H264Detect, WaitingCallerTakesOverWhenTheDetectingOneIsCancelled)
{
    behave("h264_nvenc", "hangs");
    H264Detection detection(10s, kAllHere);
    std::stop_source cancel;
    auto first = std::async(std::launch::async, [&] { return detection.pick(cancel.get_token()); });
    const pid_t pid = pid_of("h264_nvenc");
    std::stop_source give_up; // so that a caller left waiting cannot hang the test
    auto second = std::async(std::launch::async, [&] { return detection.pick(give_up.get_token()); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    behave("h264_nvenc", "works");
    cancel.request_stop();
    EXPECT_THROW(first.get(), EngineError);
    const bool answered = second.wait_for(testing::kEventLimit) == std::future_status::ready;
    give_up.request_stop();
    ASSERT_TRUE(answered) << "the waiting caller did not take over the detection";
    EXPECT_EQ(second.get(), H264Encoder::Nvenc);
    EXPECT_TRUE(testing::process_ends_soon(pid));
    EXPECT_EQ(encoders_tried(), (std::vector<std::string>{"h264_nvenc", "h264_nvenc"}));
}

TEST_F(H264Detect, WaitingCallerStopsWaitingOnItsOwnCancel)
{
    behave("h264_nvenc", "waits");
    H264Detection detection(10s, kAllHere);
    auto first = std::async(std::launch::async, [&] { return detection.pick({}); });
    ASSERT_TRUE(runs_seen(1));
    std::stop_source cancel;
    auto second = std::async(std::launch::async, [&] { return detection.pick(cancel.get_token()); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    cancel.request_stop();
    const bool stopped_waiting = second.wait_for(testing::kEventLimit) == std::future_status::ready;
    // The detection itself goes on and answers its own caller.
    bin.write("release", "");
    EXPECT_TRUE(stopped_waiting) << "the cancelled caller kept waiting for the detection";
    EXPECT_THROW(second.get(), EngineError);
    EXPECT_EQ(first.get(), H264Encoder::Nvenc);
    EXPECT_EQ(detection.stored(), H264Encoder::Nvenc);
}

TEST(H264Candidates, OnlyEncodersWhoseDeviceIsPresentAreTried)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> files; // path under the root, content
        std::vector<H264Encoder> candidates;
    } cases[] = {
        {{}, {}},
        {{{"dev/nvidiactl", ""}}, {H264Encoder::Nvenc}},
        {{{"sys/class/drm/renderD128/device/vendor", "0x8086\n"}}, {H264Encoder::Qsv}},
        {{{"sys/class/drm/card0/device/vendor", "0x1002\n"}}, {H264Encoder::Amf}},
        // A virtual machine's display adapter has no encoder of these.
        {{{"sys/class/drm/card0/device/vendor", "0x1af4\n"}, {"sys/class/drm/version", "1.1.0\n"}}, {}},
        {{{"sys/class/drm/card1/device/vendor", "0x1002\n"},
          {"sys/class/drm/card0/device/vendor", "0x8086\n"},
          {"dev/nvidiactl", ""}},
         {H264Encoder::Nvenc, H264Encoder::Qsv, H264Encoder::Amf}},
    };
    for (const auto& c : cases) {
        ScratchDir root;
        for (const auto& [path, content] : c.files) {
            fs::create_directories((root / path).parent_path());
            root.write(path, content);
        }
        EXPECT_EQ(h264_candidates_here(root.path()), c.candidates) << ::testing::PrintToString(c.files);
    }
}

TEST_F(H264Detect, KnownOrStartNeverWaitsAndDetectsOnceInTheBackground)
{
    behave("h264_nvenc", "waits");
    H264Detection detection(10s, kAllHere);
    EXPECT_EQ(detection.known_or_start(), std::nullopt);
    ASSERT_TRUE(runs_seen(1));
    // Still running: later callers get no answer either, and start nothing more.
    EXPECT_EQ(detection.known_or_start(), std::nullopt);
    bin.write("release", "");
    EXPECT_EQ(pick_soon(detection), H264Encoder::Nvenc);
    EXPECT_EQ(detection.known_or_start(), H264Encoder::Nvenc);
    EXPECT_EQ(encoders_tried(), std::vector<std::string>{"h264_nvenc"});
}

TEST_F(H264Detect, WithoutCandidatesTheSoftwareEncoderIsTheAnswerAtOnce)
{
    behave("h264_nvenc", "works");
    H264Detection detection(10s, [] { return std::vector<H264Encoder>{}; });
    EXPECT_EQ(detection.known_or_start(), H264Encoder::Software);
    EXPECT_FALSE(fs::exists(bin / "calls")) << "no test run without a candidate";
}

TEST_F(H264Detect, EndingTheDetectionKillsItsBackgroundTestRun)
{
    behave("h264_nvenc", "hangs");
    pid_t pid = 0;
    {
        H264Detection detection(10s, kAllHere);
        EXPECT_EQ(detection.known_or_start(), std::nullopt);
        pid = pid_of("h264_nvenc");
        detection.reset();
        EXPECT_TRUE(testing::process_ends_soon(pid));
        EXPECT_EQ(detection.stored(), std::nullopt);

        // The next caller starts afresh; the program's end stops that run too.
        fs::remove(bin / "h264_nvenc.pid");
        EXPECT_EQ(detection.known_or_start(), std::nullopt);
        pid = pid_of("h264_nvenc");
    }
    EXPECT_TRUE(testing::process_ends_soon(pid));
}

// Debian's FFmpeg on a machine without a graphics card: every hardware candidate fails,
// and the software encoder takes the very same test arguments.
TEST(H264DetectReal, NoGraphicsCardGivesSoftwareAndTheTestArgumentsRun)
{
    if (!find_on_path("ffmpeg")) GTEST_SKIP() << "no ffmpeg on PATH";
    if (fs::exists("/dev/dri") || fs::exists("/dev/nvidiactl")) GTEST_SKIP() << "this machine has a graphics device";
    ScratchDir empty;
    ScopedEnv bin_dir("RUVO_BIN_DIR", empty.path().native());
    reset_h264_encoder();
    EXPECT_EQ(h264_candidates_here(), std::vector<H264Encoder>{});
    EXPECT_EQ(known_h264_encoder(), H264Encoder::Software);
    reset_h264_encoder();

    EXPECT_NO_THROW(
        run_with_limit(program_command("ffmpeg", h264_test_args(H264Encoder::Software)), "ffmpeg", 30s, {}));
    EXPECT_NE(testing::error_text([] {
                  run_with_limit(program_command("ffmpeg", h264_test_args(H264Encoder::Nvenc)), "ffmpeg", 30s, {});
              }),
              "");
}

} // namespace
} // namespace ruvo
