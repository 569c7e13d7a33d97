// The recording editor end to end through ruvo-harness with Debian's FFmpeg: the timeline
// command and recorder export jobs on clips made by FFmpeg's own test sources, judged by
// FFprobe and ImageMagick. The clips are made once for the whole suite.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "support/live_harness.h"
#include "support/media_harness_test.h"
#include "support/media_tools.h"
#include "support/picture_tools.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::ffmpeg;
using testing::LiveHarness;
using testing::names_in;
using testing::probe_entries;
using testing::seconds_of;

// Drives the recording editor through its two entrances, the timeline command, which answers
// directly, and export jobs, which are queued and followed to their final status. The suite's
// clips are made once and shared by the tests, which only read them, while each test starts a
// harness of its own. Exports are judged by their length, their streams and the brightness of
// chosen areas in single frames. Leftover files are looked for after `finish`, when the harness
// has ended.
class RecorderHarness : public testing::MediaHarnessTest
{
  protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base class's one of the same name, and googletest calls
        // only this one, so the base's suite setup has to be called by hand.
        MediaHarnessTest::SetUpTestSuite();
        // 20 s with sound: long enough for a part from 10 to 20 seconds.
        make_clip_with_tone("talk.mp4", "320x240", 20);
        make_clip_with_tone("ten.mp4", "320x240", 10);
        // A clip with pictures but no sound, and after it one with sound but no pictures: the
        // first must still give a timeline, the second must be refused.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-c:v", "libx264", "-preset", "ultrafast",
                clip("mute.mp4")});
        ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=3", "-c:a", "aac", clip("tone.m4a")});
        // Made the way a screen grab comes out: a third of a second without frames, so its
        // average frame rate (27.5) is not the rate its stream is read at (30).
        ffmpeg({"-f",        "lavfi",
                "-i",        "testsrc2=s=320x240:r=30:d=4",
                "-f",        "lavfi",
                "-i",        "sine=f=440:sample_rate=44100:d=4",
                "-vf",       "select='not(between(n,20,29))'",
                "-vsync",    "vfr",
                "-c:v",      "libx264",
                "-preset",   "ultrafast",
                "-c:a",      "aac",
                "-shortest", clip("uneven.mp4")});
        // Big enough that its export is still running when the test cancels it.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=20", "-c:v", "libx264", "-preset", "ultrafast",
                clip("long.mp4")});
    }

    // Runs one export to its end and returns the output's path, or an empty path if there was not
    // exactly one job or no output was reported. Its expectations are non-fatal, so a caller that
    // goes on to use the file has to check the path itself.
    fs::path export_one(LiveHarness& harness, const std::string& recording, const json& options)
    {
        const auto ids = harness.enqueue("recorder", {recording}, options, out);
        if (ids.size() != 1) return {};
        const json status = harness.final_status(ids[0]);
        EXPECT_EQ(status["state"], "done") << status.dump();
        const auto outputs = status.value("outputs", std::vector<std::string>{});
        EXPECT_EQ(outputs.size(), 1U);
        return outputs.empty() ? fs::path() : fs::path(outputs[0]);
    }
};

TEST_F(RecorderHarness, TimelineHasThumbnailsPeaksOrAClearRefusal)
{
    LiveHarness harness(home.path());
    const json ten = harness.call("recorder_timeline", {{"path", clip("ten.mp4")}});
    ASSERT_EQ(ten["ok"], true) << ten.dump();
    const json& timeline = ten["result"];
    EXPECT_NEAR(timeline["duration"].get<double>(), 10, 0.1);
    EXPECT_EQ(timeline["width"], 320);
    EXPECT_EQ(timeline["height"], 240);
    EXPECT_EQ(timeline["hasAudio"], true);
    // Fatal, because indexing a const JSON array past its end is undefined; the same holds for the
    // peaks below.
    ASSERT_EQ(timeline["thumbnails"].size(), 24U);
    EXPECT_TRUE(timeline["thumbnails"][23].get<std::string>().starts_with("data:image/jpeg;base64,/9j/"));
    // 600 peaks over 10 seconds are 60 a second, so the loop from 10 to 589 leaves out about 0.17
    // s at each end of the clip.
    ASSERT_EQ(timeline["peaks"].size(), 600U);
    // FFmpeg's sine source plays at an eighth of full scale, steadily from start to end.
    for (std::size_t i = 10; i < 590; ++i)
        EXPECT_NEAR(timeline["peaks"][i].get<double>(), 0.125, 0.03) << i;

    // A recording without sound is no error: the peaks are an empty array, not a row of zeros, and
    // the thumbnails are as many as for the clip with sound.
    const json mute = harness.call("recorder_timeline", {{"path", clip("mute.mp4")}});
    ASSERT_EQ(mute["ok"], true) << mute.dump();
    EXPECT_EQ(mute["result"]["hasAudio"], false);
    EXPECT_EQ(mute["result"]["peaks"], json::array());
    EXPECT_EQ(mute["result"]["thumbnails"].size(), 24U);

    EXPECT_EQ(harness.call("recorder_timeline", {{"path", clip("tone.m4a")}})["error"],
              "Unsupported or damaged file: this file has no video");
    // `out` is a folder, so this path exists and is refused for its kind, with another message
    // than a file without video gets.
    EXPECT_EQ(harness.call("recorder_timeline", {{"path", out.string()}})["error"], "Not a file: " + out.string());
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{}) << "every work folder is gone";
}

TEST_F(RecorderHarness, ExportCutsSpeedsSilencesAndAddsTitleCards)
{
    LiveHarness harness(home.path());
    // Calls the command directly because the raw answer is needed: an empty list of segments is
    // refused at once, before there is a job to follow.
    const json refused = harness.call("enqueue_jobs", {{"tool", "recorder"},
                                                       {"inputs", {clip("talk.mp4")}},
                                                       {"options", {{"segments", json::array()}}},
                                                       {"outputDir", out}});
    EXPECT_EQ(refused["error"], "Invalid options: keep at least one part of the recording");

    const fs::path edited = export_one(
        harness, clip("talk.mp4"),
        {{"segments", {{{"start", 0}, {"end", 4.5}}, {{"start", 10}, {"end", 20}, {"speed", 2}, {"muted", true}}}},
         {"intro", {{"text", "Welcome"}, {"seconds", 3}}}});
    EXPECT_EQ(edited, out / "talk (edited).mp4");
    // 3 s of intro, 4.5 s of the first part and 10 s played at double speed, which take 5 s: 3 +
    // 4.5 + 5 = 12.5.
    EXPECT_NEAR(seconds_of(edited), 12.5, 0.2);
    EXPECT_EQ(probe_entries(edited, "stream=codec_name,width,height", "v:0"), "h264,320,240");
    // The second part is muted, yet the export as a whole still has its sound stream.
    EXPECT_EQ(probe_entries(edited, "stream=codec_name", "a:0"), "aac");

    // Text the drawing filter would expand is drawn as written.
    const fs::path card = export_one(harness, clip("talk.mp4"),
                                     {{"segments", {{{"start", 0}, {"end", 1}}}},
                                      {"quality", "low"},
                                      {"intro", {{"text", "100% \\ done"}, {"seconds", 1}}}});
    // The first export already holds the plain name, so the second gets a number and does not
    // overwrite it.
    EXPECT_EQ(card, out / "talk (edited) (1).mp4");
    // Half a second is the middle of the one-second card. The two bright areas lie left and right
    // of the centre of the 320x240 frame, so text cut off at the percent sign or the backslash
    // would leave the right one dark.
    const fs::path frame = testing::frame_at(card, 0.5, home.path() / "card.png");
    EXPECT_GT(testing::brightest_in(frame, "50x40+95+100"), 0.8) << "the left of the text: 100%";
    EXPECT_GT(testing::brightest_in(frame, "50x40+175+100"), 0.8) << "the right of the text: done";
    EXPECT_LT(testing::brightest_in(frame, "320x80+0+0"), 0.2) << "the card's dark ground above it";

    // The options are valid here, so the command accepts the job, and the missing video shows only
    // as the job's own error. `export_one` does not fit, since it expects the state "done".
    const json silent = harness.call("enqueue_jobs", {{"tool", "recorder"},
                                                      {"inputs", {clip("tone.m4a")}},
                                                      {"options", {{"segments", {{{"start", 0}, {"end", 1}}}}}},
                                                      {"outputDir", out}});
    ASSERT_EQ(silent["ok"], true) << silent.dump();
    EXPECT_EQ(harness.final_status(silent["result"][0].get<std::string>())["error"],
              "Unsupported or damaged file: this file has no video");
    EXPECT_EQ(harness.finish(), 0);
    // Only the two finished exports are there: neither the refused request nor the failed job left
    // a file.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"talk (edited) (1).mp4", "talk (edited).mp4"}));
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{}) << "every work folder is gone";
}

TEST_F(RecorderHarness, CardsAroundARecordingWithUnevenFramesAreExported)
{
    LiveHarness harness(home.path());
    const fs::path edited = export_one(harness, clip("uneven.mp4"),
                                       {{"segments", {{{"start", 0}, {"end", 4}}}},
                                        {"intro", {{"text", "Hello"}, {"seconds", 1}}},
                                        {"outro", {{"text", "The end"}, {"seconds", 1}}}});
    // The probes below need a real file, so an export that failed ends the test here.
    ASSERT_FALSE(edited.empty());
    // 1 s of intro, 4 s of recording and 1 s of outro. Pictures and sound are measured separately,
    // because uneven frames could make one stream longer than the other while the file's overall
    // length hides it.
    EXPECT_NEAR(seconds_of(edited, "v:0"), 6, 0.2);
    EXPECT_NEAR(seconds_of(edited, "a:0"), 6, 0.2);
    // The middles of the two cards: the intro fills 0 to 1 s, the outro 5 to 6 s.
    for (const double at : {0.5, 5.5}) {
        const fs::path card = testing::frame_at(edited, at, home.path() / "card.png");
        EXPECT_LT(testing::brightest_in(card, "320x80+0+0"), 0.2) << "the card's dark ground at " << at << " s";
        EXPECT_GT(testing::brightest_in(card, "200x40+60+100"), 0.8) << "the card's text at " << at << " s";
    }
    // Two seconds into the recording. The same top band that must be dark on the cards must be
    // bright here, which shows that the cards do not cover the recording.
    const fs::path middle = testing::frame_at(edited, 3, home.path() / "middle.png");
    EXPECT_GT(testing::brightest_in(middle, "320x80+0+0"), 0.5) << "the recording between the cards";
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(RecorderHarness, ACancelLeavesNoPartFileWorkFolderOrFfmpeg)
{
    LiveHarness harness(home.path());
    // 20 s at half speed make 40 s, and the outro adds 10, so about 50 s have to be encoded.
    const auto ids = harness.enqueue("recorder", {clip("long.mp4")},
                                     {{"segments", {{{"start", 0}, {"end", 20}, {"speed", 0.5}}}},
                                      {"quality", "high"},
                                      {"outro", {{"text", "The end"}, {"seconds", 10}}}},
                                     out);
    ASSERT_EQ(ids.size(), 1U);
    // Progress above zero for this very job shows that the export is under way, so the cancel
    // meets a running job and not one still waiting in the queue.
    harness.wait_for([&](const json& line) {
        return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0] &&
               line["payload"]["progress"].get<double>() > 0;
    });
    // Seeing the work folder now gives the empty folder at the end its meaning: something was
    // there to be removed.
    EXPECT_EQ(names_in(tmp).size(), 1U) << "the work folder while FFmpeg runs";
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    // Gives FFmpeg up to 40 x 50 ms = 2 s to disappear. Processes are matched by the clip's path
    // as well, so an unrelated FFmpeg on the machine does not count.
    for (int tries = 0; tries < 40 && !testing::processes_mentioning(clip("long.mp4"), "ffmpeg").empty(); ++tries)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(testing::processes_mentioning(clip("long.mp4"), "ffmpeg"), std::vector<pid_t>{});
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
