// Video jobs end to end through ruvo-harness with Debian's FFmpeg, on clips made by
// FFmpeg's own test sources; every output is judged by FFprobe, FFmpeg's loudness meter
// or ImageMagick. The clips are made once for the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/live_harness.h"
#include "support/media_harness_test.h"
#include "support/media_tools.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::checked_tool;
using testing::ffmpeg;
using testing::LiveHarness;
using testing::names_in;
using testing::probe_entries;
using testing::ScopedEnv;
using testing::seconds_of;

// The integrated loudness FFmpeg's EBU R128 meter measures over the whole file.
double loudness_of(const fs::path& file)
{
    const std::string report = checked_tool(
        "ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-af",
                   "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f", "null", "/dev/null"});
    const std::size_t last = report.rfind("lavfi.r128.I=");
    EXPECT_NE(last, std::string::npos) << report;
    return std::stod(report.substr(last + 13));
}

class VideoHarness : public testing::MediaHarnessTest
{
  protected:
    static void SetUpTestSuite()
    {
        MediaHarnessTest::SetUpTestSuite();
        // 25 s with sound, the length a trim is judged on.
        make_clip_with_tone("talk.mp4", "320x240", 25);
        make_clip_with_tone("wide.mp4", "1920x1080", 2);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=25:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                clip("mute.mp4")});
        // An odd picture size H.264 cannot hold, kept losslessly.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1921x1081:r=25:d=3", "-f", "lavfi", "-i",
                "sine=f=440:sample_rate=48000:d=3", "-c:v", "ffv1", "-c:a", "flac", "-shortest", clip("odd.mkv")});
        // Quiet noise, far below the loudness the normalised output must reach.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=10:d=12", "-f", "lavfi", "-i",
                "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000:d=12", "-c:v", "libx264", "-preset", "ultrafast",
                "-c:a", "aac", "-b:a", "128k", "-shortest", clip("quiet.mp4")});
        // Quiet sound at CD rate, as a WAV and inside a video.
        ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.02:sample_rate=44100:d=4", clip("quiet44.wav")});
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=10:d=4", "-i", clip("quiet44.wav"), "-c:v", "libx264",
                "-preset", "ultrafast", "-c:a", "aac", "-shortest", clip("quiet44.mp4")});
        // Written as a stream: the container never learns its length.
        clips_->write("live.mkv", ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-f", "matroska", "pipe:1"}));
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=3", "-c:v", "libx264", "-preset", "ultrafast",
                clip("black.mp4")});
        clips_->write("Talk.SRT", "1\n00:00:00,000 --> 00:00:05,000\nWWWWWW\n");
        // Playlists that name other files and addresses.
        clips_->write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile:///etc/passwd\n#EXTINF:10,\n"
                                   "http://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n");
        clips_->write("list.ffconcat", "ffconcat version 1.0\nfile '" + clip("talk.mp4") + "'\n");
    }

    std::vector<std::string> outputs_of(LiveHarness& harness, const std::string& job)
    {
        const json status = harness.final_status(job);
        EXPECT_EQ(status["state"], "done") << status.dump();
        return status.value("outputs", std::vector<std::string>{});
    }

    // One job converting the inputs, and its single output.
    fs::path convert(LiveHarness& harness, const std::vector<fs::path>& inputs, const json& options)
    {
        const auto ids = harness.enqueue("video", inputs, options, out);
        EXPECT_EQ(ids.size(), 1U);
        if (ids.size() != 1) return {};
        const auto outputs = outputs_of(harness, ids[0]);
        EXPECT_EQ(outputs.size(), 1U);
        return outputs.empty() ? fs::path() : fs::path(outputs[0]);
    }

    std::string error_of(LiveHarness& harness, const std::vector<fs::path>& inputs, const json& options)
    {
        const auto ids = harness.enqueue("video", inputs, options, out);
        if (ids.size() != 1) return "no job";
        const json status = harness.final_status(ids[0]);
        EXPECT_EQ(status["state"], "failed") << status.dump();
        return status.value("error", "");
    }
};

TEST_F(VideoHarness, SingleConversionsComeOutAsAsked)
{
    LiveHarness harness(home.path());
    const fs::path first = convert(harness, {clip("talk.mp4")}, {{"format", "mp3"}});
    const fs::path second = convert(harness, {clip("talk.mp4")}, {{"format", "mp3"}});
    EXPECT_EQ(first, out / "talk.mp3");
    EXPECT_EQ(second, out / "talk (1).mp3");
    EXPECT_EQ(probe_entries(second, "stream=codec_type,codec_name"), "mp3,audio");

    // H.264 does not go into AVI as it is: the trim is encoded, and exact.
    const fs::path trimmed =
        convert(harness, {clip("talk.mp4")}, {{"format", "avi"}, {"trim", {{"start", 12.5}, {"end", 20}}}});
    EXPECT_NEAR(seconds_of(trimmed), 7.5, 0.1);
    EXPECT_EQ(probe_entries(trimmed, "stream=codec_name", "v:0"), "mpeg4");

    const fs::path small = convert(harness, {clip("wide.mp4")}, {{"format", "mp4"}, {"resolution", "720"}});
    EXPECT_EQ(small, out / "wide.mp4");
    EXPECT_EQ(probe_entries(small, "stream=width,height,pix_fmt", "v:0"), "1280,720,yuv420p");
    EXPECT_EQ(probe_entries(small, "stream=codec_name", "a:0"), "aac");

    const fs::path loud = convert(harness, {clip("quiet.mp4")}, {{"format", "m4a"}, {"normalize", true}});
    EXPECT_LT(loudness_of(clip("quiet.mp4")), -30) << "the fixture starts far too quiet";
    EXPECT_NEAR(loudness_of(loud), -16, 1);

    const fs::path gif = convert(harness, {clip("mute.mp4")}, {{"format", "gif"}, {"resolution", "480"}});
    EXPECT_EQ(probe_entries(gif, "stream=codec_name,width,height"), "gif,640,480");

    EXPECT_EQ(error_of(harness, {clip("mute.mp4")}, {{"format", "wav"}}),
              "Unsupported or damaged file: this file has no audio track");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out),
              (std::vector<std::string>{"mute.gif", "quiet.m4a", "talk (1).mp3", "talk.avi", "talk.mp3", "wide.mp4"}));
}

// The hashes of the video packets, as FFmpeg's framemd5 muxer lists them.
std::vector<std::string> video_packet_hashes(const fs::path& file)
{
    std::vector<std::string> hashes;
    std::istringstream lines(checked_tool("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(),
                                                     "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

TEST_F(VideoHarness, ATrimAloneCopiesTheStreamsFromTheKeyFrameBefore)
{
    LiveHarness harness(home.path());
    const fs::path cut =
        convert(harness, {clip("talk.mp4")}, {{"format", "mp4"}, {"trim", {{"start", 12.5}, {"end", 20}}}});
    EXPECT_EQ(probe_entries(cut, "stream=codec_type,codec_name"), "h264,video\naac,audio");
    // The file marks where the chosen start lies; the key frame before it is kept too.
    EXPECT_NEAR(seconds_of(cut), 7.5, 0.3);
    const std::vector<std::string> source = video_packet_hashes(clip("talk.mp4"));
    const std::vector<std::string> copied = video_packet_hashes(cut);
    ASSERT_GE(copied.size(), 7.5 * 25 - 1);
    const auto from = std::search(source.begin(), source.end(), copied.begin(), copied.end());
    EXPECT_NE(from, source.end()) << "the cut is not the source's own packets";

    // Resized as well: encoded, and cut exactly.
    const fs::path encoded =
        convert(harness, {clip("talk.mp4")},
                {{"format", "mp4"}, {"resolution", "480"}, {"trim", {{"start", 12.5}, {"end", 20}}}});
    EXPECT_NEAR(seconds_of(encoded), 7.5, 0.1);
    const std::vector<std::string> encoded_packets = video_packet_hashes(encoded);
    EXPECT_EQ(std::search(source.begin(), source.end(), encoded_packets.begin(), encoded_packets.end()), source.end());
    EXPECT_EQ(harness.finish(), 0);
}

// The loudness filter works at 192 kHz; the output keeps the input's rate, or the
// format's usual one where its encoder cannot take the input's.
TEST_F(VideoHarness, LevellingTheVolumeKeepsTheSampleRate)
{
    LiveHarness harness(home.path());
    const struct {
        const char* input;
        const char* format;
        const char* rate;
    } cases[] = {
        {"quiet44.wav", "wav", "44100"},
        {"quiet44.wav", "m4a", "44100"},
        {"quiet44.mp4", "mp4", "44100"},
        {"quiet44.mp4", "opus", "48000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.format);
        const fs::path levelled = convert(harness, {clip(c.input)}, {{"format", c.format}, {"normalize", true}});
        EXPECT_EQ(probe_entries(levelled, "stream=sample_rate", "a:0"), c.rate);
        fs::remove(levelled);
    }
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(VideoHarness, PlaylistsFoldersAndMissingModelsAreRefused)
{
    const ScopedEnv models("RUVO_MODELS_DIR", (home.path() / "models").string());
    LiveHarness harness(home.path());
    const json speech = harness.call(
        "enqueue_jobs", {{"tool", "video"},
                         {"inputs", {clip("talk.mp4")}},
                         {"options", {{"format", "mp4"}, {"autoSubtitles", {{"model", "better"}, {"mode", "burn"}}}}},
                         {"outputDir", out}});
    EXPECT_EQ(speech["error"], "Invalid options: download the speech model first (it is needed once)");

    for (const char* name : {"list.m3u8", "list.ffconcat"}) {
        EXPECT_EQ(error_of(harness, {clip(name)}, {{"format", "mp3"}}),
                  "Unsupported or damaged file: not a media file ffmpeg can read: " + clip(name));
        const json reply = harness.call("probe_media", {{"path", clip(name)}});
        EXPECT_EQ(reply["ok"], false) << reply.dump();
    }
    const json audio = harness.call("probe_media", {{"path", (out / "none.mp3").string()}});
    EXPECT_EQ(audio["ok"], false);
    const json folder = harness.call("probe_media", {{"path", out.string()}});
    EXPECT_EQ(folder["ok"], false);
    EXPECT_NE(folder.value("error", "").find("Not a file"), std::string::npos) << folder.dump();

    const json talk = harness.call("probe_media", {{"path", clip("talk.mp4")}});
    ASSERT_EQ(talk["ok"], true) << talk.dump();
    EXPECT_EQ(talk["result"]["video"]["width"], 320);
    EXPECT_EQ(talk["result"]["audio"]["sampleRate"], 48000);
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
}

TEST_F(VideoHarness, JoiningFitsEveryClipIntoTheFirstPictureWithSoundThroughout)
{
    LiveHarness harness(home.path());
    const fs::path joined = convert(harness, {clip("odd.mkv"), clip("mute.mp4")}, {{"format", "mp4"}, {"merge", true}});
    EXPECT_EQ(joined, out / "odd (joined).mp4");
    EXPECT_EQ(probe_entries(joined, "stream=width,height", "v:0"), "1920,1080");
    EXPECT_NEAR(seconds_of(joined, "v:0"), 5, 0.15);
    EXPECT_NEAR(seconds_of(joined, "a:0"), 5, 0.15) << "the silent clip is given silence of its whole length";

    // The stream's length is found by decoding it, so its silence lasts as long as its picture.
    const fs::path measured =
        convert(harness, {clip("wide.mp4"), clip("live.mkv")}, {{"format", "mkv"}, {"merge", true}});
    EXPECT_EQ(probe_entries(measured, "stream=width,height", "v:0"), "1920,1080");
    EXPECT_NEAR(seconds_of(measured), 5, 0.15);
    const std::string audio_packets = probe_entries(measured, "packet=pts_time", "a:0");
    EXPECT_NEAR(std::stod(audio_packets.substr(audio_packets.rfind('\n') + 1)), 5, 0.15);

    const fs::path sound = convert(harness, {clip("talk.mp4"), clip("odd.mkv")}, {{"format", "mp3"}, {"merge", true}});
    EXPECT_EQ(sound, out / "talk (joined).mp3");
    EXPECT_NEAR(seconds_of(sound), 28, 0.15);

    EXPECT_EQ(error_of(harness, {clip("talk.mp4"), clip("mute.mp4")}, {{"format", "mp3"}, {"merge", true}}),
              "Unsupported or damaged file: " + clip("mute.mp4") + " has no audio track");
    EXPECT_EQ(harness.finish(), 0);
}

TEST_F(VideoHarness, ASubtitleFileIsDrawnOntoThePicture)
{
    LiveHarness harness(home.path());
    const fs::path drawn = convert(harness, {clip("black.mp4")}, {{"format", "mp4"}, {"subtitles", clip("Talk.SRT")}});
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(probe_entries(drawn, "stream=codec_type"), "video") << "drawn, never stored as a stream";
    const fs::path frame = testing::frame_at(drawn, 1, home.path() / "frame.png");
    // Light text in the lower part of a black picture, nothing above it.
    EXPECT_GT(testing::brightest_in(frame, "320x80+0+160"), 0.8);
    EXPECT_LT(testing::brightest_in(frame, "320x120+0+0"), 0.2);
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{}) << "the work folder is gone";
}

TEST_F(VideoHarness, ACancelLeavesNoFfmpegPartFileOrWorkFolder)
{
    LiveHarness harness(home.path());
    const auto ids = harness.enqueue(
        "video", {clip("wide.mp4")},
        {{"format", "webm"}, {"subtitles", clip("Talk.SRT")}, {"quality", {{"mode", "quality"}, {"level", "high"}}}},
        out);
    ASSERT_EQ(ids.size(), 1U);
    harness.wait_for([&](const json& line) {
        return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0];
    });
    EXPECT_EQ(names_in(tmp).size(), 1U) << "the subtitles' work folder while FFmpeg runs";
    EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true);
    EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled");
    EXPECT_EQ(harness.finish(), 0);
    for (int tries = 0; tries < 40 && !testing::processes_mentioning(clip("wide.mp4"), "ffmpeg").empty(); ++tries)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(testing::processes_mentioning(clip("wide.mp4"), "ffmpeg"), std::vector<pid_t>{});
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
