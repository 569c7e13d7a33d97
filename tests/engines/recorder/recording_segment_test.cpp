/*
 * Runs SegmentRecorder against shell scripts that play the recording program, to pin when a start
 * succeeds and how a finish ends the child. A start returns once a frame above zero is reported,
 * and throws when the program exits or the deadline passes without one. A finish first asks with
 * "q" and kills only after a grace period. Several tests measure real time, so their bounds depend
 * on that grace and those deadlines.
 */
#include "engines/recorder/segment_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/error.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A stand-in for FFmpeg: a shell script that talks on the same pipes. `report N` writes
// a progress block with N frames, as "-progress" does.
ChildCommand fake_ffmpeg(const std::string& script)
{
    // Time advances 33333 microseconds a frame, in step with the 30 fps beside it: frame 3 is
    // reported at 99999.
    const std::string report = "report() { printf 'frame=%s\\nfps=30\\nout_time_us=%s\\nprogress=continue\\n' "
                               "\"$1\" \"$(($1 * 33333))\"; }; ";
    return {"/bin/sh", {"-c", report + script}};
}

std::string start_error(const ChildCommand& command, std::chrono::milliseconds deadline = 15s)
{
    try {
        SegmentRecorder::start(command, deadline);
    } catch (const EngineError& error) {
        return error.what();
    }
    // An empty text means the start succeeded; the segment it returned has already been dropped.
    return "";
}

TEST(RecordingSegment, RunsOnceAFrameIsReportedAndQuitsOnQ)
{
    testing::ScratchDir scratch;
    const auto marker = scratch / "quit";
    // Zero frames do not count; the first real frame does. "q" ends it cleanly.
    auto segment = SegmentRecorder::start(fake_ffmpeg("report 0; sleep 0.2; for i in 1 2 3 4 5; do report $i; done;"
                                                      "read cmd; [ \"$cmd\" = q ] && touch '" +
                                                      marker.string() + "'"));
    const auto before = SteadyClock::now();
    segment->finish();
    // Well under the ten seconds of grace, so the script left because it was asked. The marker
    // confirms that it read exactly "q".
    EXPECT_LT(SteadyClock::now() - before, 3s);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RecordingSegment, AProgramThatIgnoresQIsKilledAfterTheGrace)
{
    // The script never reads its input and ignores TERM, so neither a "q" nor a polite signal can
    // end it.
    auto segment = SegmentRecorder::start(
        fake_ffmpeg("for i in 1 2 3 4 5; do report $i; done; trap '' TERM; while :; do sleep 1; done"));
    const auto before = SteadyClock::now();
    segment->finish();
    const auto took = SteadyClock::now() - before;
    EXPECT_GE(took, 10s);
    EXPECT_LT(took, 13s);
    segment->finish(); // a second finish does nothing
}

TEST(RecordingSegment, AnEarlyExitFailsAtOnceWithTheLastErrorLines)
{
    const auto before = SteadyClock::now();
    // Five lines and a blank one go to the error stream: the message keeps the last four that hold
    // text, and the blank takes no place among them.
    const std::string error =
        start_error(fake_ffmpeg("for i in 1 2 3 4 5; do echo \"line $i\" >&2; done; echo >&2; exit 1"));
    EXPECT_LT(SteadyClock::now() - before, 5s);
    EXPECT_EQ(error, "Screen capture failed: line 2 | line 3 | line 4 | line 5");
    // With nothing on the error stream the message ends without a colon.
    EXPECT_EQ(start_error(fake_ffmpeg("exit 1")), "Screen capture failed");
}

TEST(RecordingSegment, AFrameReportedBeforeTheEndCounts)
{
    // The program may be gone before its report is read; the frame still counts, and finishing a
    // child that has already ended must not throw.
    auto segment = SegmentRecorder::start(fake_ffmpeg("report 1; exit 0"));
    segment->finish();
}

TEST(RecordingSegment, NoFrameByTheDeadlineKillsTheProgram)
{
    testing::ScratchDir scratch;
    const auto marker = scratch / "still-running";
    // Reports of zero frames keep arriving, yet they do not extend the 500 ms deadline.
    const std::string error =
        start_error(fake_ffmpeg("echo 'no input device' >&2; while :; do report 0; sleep 0.1; done; touch '" +
                                marker.string() + "'"),
                    500ms);
    EXPECT_EQ(error, "Screen capture failed: no input device");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
} // namespace ruvo
