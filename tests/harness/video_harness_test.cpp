// Video jobs end to end through ruvo-harness with Debian's FFmpeg, on clips made by
// FFmpeg's own test sources; every output is judged by FFprobe, FFmpeg's loudness meter
// or ImageMagick. The clips are made once for the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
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

constexpr std::array kSoundRates{8000, 16000, 22050, 44100, 48000, 96000, 192000};

std::string tone_name(int rate, int channels)
{
    return "tone-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav";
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
        // 20 s at 30 frames a second with a key frame every 2 s, each frame flat grey of a
        // level that tells its number, with sound; H.264 in MP4 (reordered frames, as
        // cameras make them), the same streams in QuickTime and Matroska, and VP9 in WebM.
        const std::vector<std::string> numbered{
            "-f",       "lavfi", "-i",          "color=s=160x120:r=30:d=20,geq=lum='16+mod(N*3\\,216)':cb=128:cr=128",
            "-f",       "lavfi", "-i",          "sine=f=440:sample_rate=48000:d=20",
            "-g",       "60",    "-keyint_min", "60",
            "-shortest"};
        std::vector<std::string> h264 = numbered;
        h264.insert(h264.end(), {"-c:v", "libx264", "-sc_threshold", "0", "-c:a", "aac", clip("keyed.mp4")});
        ffmpeg(h264);
        ffmpeg({"-i", clip("keyed.mp4"), "-c", "copy", clip("keyed.mov")});
        ffmpeg({"-i", clip("keyed.mp4"), "-c", "copy", clip("keyed.mkv")});
        std::vector<std::string> vp9 = numbered;
        vp9.insert(vp9.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus",
                               clip("keyed.webm")});
        ffmpeg(vp9);
        // Half a second of tone at every usual sample rate, mono and stereo.
        for (const int rate : kSoundRates)
            for (const int channels : {1, 2})
                ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=" + std::to_string(rate) + ":d=0.5", "-ac",
                        std::to_string(channels), clip(tone_name(rate, channels))});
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

// Each frame's brightness, one byte a frame: the trimmed clips' frames are flat grey with
// a level that tells their number, which survives encoding within a step or two.
std::string frame_levels(const fs::path& file, const std::vector<std::string>& cut = {})
{
    std::vector<std::string> args = cut;
    args.insert(args.end(), {"-i", file.string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                             "scale=1:1,format=gray", "-f", "rawvideo", "-"});
    return ffmpeg(args);
}

// The levels of the frames `from` to `to` seconds as FFmpeg itself decodes them, exactly.
std::string frame_levels_between(const fs::path& file, double from, double to)
{
    return frame_levels(file, {"-ss", std::to_string(from), "-t", std::to_string(to - from)});
}

void expect_same_frames(const std::string& got, const std::string& wanted)
{
    ASSERT_EQ(got.size(), wanted.size()) << "frames";
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_LE(std::abs(int(std::uint8_t(got[i])) - int(std::uint8_t(wanted[i]))), 1) << "frame " << i;
}

// The first key frame at or after `seconds`, counted from the file's start.
double key_frame_from(const fs::path& file, double seconds)
{
    const double start = std::stod(probe_entries(file, "format=start_time"));
    std::istringstream packets(probe_entries(file, "packet=pts_time,flags", "v:0"));
    for (std::string line; std::getline(packets, line);) {
        const double pts = std::stod(line.substr(0, line.find(',')));
        if (line.find(",K") != std::string::npos && pts - start >= seconds) return pts - start;
    }
    return -1;
}

// A trim alone cuts exactly the frames asked for in every container: copied where the
// copy is exact (from a key frame to the end), encoded elsewhere.
TEST_F(VideoHarness, ATrimCutsExactlyTheFramesAskedForAndCopiesWhereThatIsExact)
{
    LiveHarness harness(home.path());
    for (const char* format : {"mp4", "mov", "mkv", "webm"}) {
        SCOPED_TRACE(format);
        const fs::path source = clip(std::string("keyed.") + format);
        const std::vector<std::string> source_packets = video_packet_hashes(source);
        const auto copied = [&](const fs::path& cut) {
            const std::vector<std::string> packets = video_packet_hashes(cut);
            return !packets.empty() && std::search(source_packets.begin(), source_packets.end(), packets.begin(),
                                                   packets.end()) != source_packets.end();
        };

        const fs::path between =
            convert(harness, {source}, {{"format", format}, {"trim", {{"start", 3.3}, {"end", 13.3}}}});
        EXPECT_FALSE(copied(between)) << "the start lies between key frames";
        expect_same_frames(frame_levels(between), frame_levels_between(source, 3.3, 13.3));

        // From the first frame: copied only where the copy ends where the decode would.
        const fs::path head = convert(harness, {source}, {{"format", format}, {"trim", {{"end", 13.31}}}});
        expect_same_frames(frame_levels(head), frame_levels(source, {"-t", "13.31"}));

        const double key = key_frame_from(source, 4);
        ASSERT_GT(key, 3.9);
        const fs::path from_key = convert(harness, {source}, {{"format", format}, {"trim", {{"start", key}}}});
        EXPECT_TRUE(copied(from_key));
        expect_same_frames(frame_levels(from_key), frame_levels_between(source, key, 30));
        EXPECT_EQ(probe_entries(from_key, "stream=codec_type"), "video\naudio");
    }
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

// Every sound format takes a WAV at every usual rate, mono or stereo, levelled or not;
// and the lowest and the highest rate at the lowest and the highest bitrate the options
// allow: each encoder is given a bitrate or quality that its rate and channels accept.
TEST_F(VideoHarness, EverySoundFormatTakesEveryUsualRateAndChannelCount)
{
    LiveHarness harness(home.path());
    struct Tone {
        fs::path path;
        int channels;
    };
    std::vector<Tone> tones;
    for (const int rate : kSoundRates)
        for (const int channels : {1, 2})
            tones.push_back({clip(tone_name(rate, channels)), channels});
    const std::vector<Tone> extremes{{clip(tone_name(8000, 1)), 1}, {clip(tone_name(192000, 2)), 2}};
    const struct {
        const char* format;
        const char* codec;
    } formats[] = {{"mp3", "mp3"},   {"m4a", "aac"},    {"wav", "pcm_s16le"},
                   {"flac", "flac"}, {"ogg", "vorbis"}, {"opus", "opus"}};
    const struct {
        json options;
        const std::vector<Tone>& tones;
    } settings[] = {{{{"normalize", false}}, tones},
                    {{{"normalize", true}}, tones},
                    {{{"audioKbps", 32}}, extremes},
                    {{{"audioKbps", 512}}, extremes}};
    // Every job first, so that they run side by side; then each one's result.
    struct Run {
        std::string job;
        const Tone* tone;
        const char* codec;
        std::string what;
    };
    std::vector<Run> runs;
    for (const auto& format : formats) {
        for (std::size_t s = 0; s < std::size(settings); ++s) {
            json options = settings[s].options;
            options["format"] = format.format;
            const fs::path folder = out / (std::string(format.format) + "-" + std::to_string(s));
            fs::create_directories(folder);
            std::vector<fs::path> inputs;
            for (const Tone& tone : settings[s].tones)
                inputs.push_back(tone.path);
            const auto ids = harness.enqueue("video", inputs, options, folder);
            ASSERT_EQ(ids.size(), inputs.size());
            for (std::size_t i = 0; i < ids.size(); ++i)
                runs.push_back({ids[i], &settings[s].tones[i], format.codec, options.dump()});
        }
    }
    for (const Run& run : runs) {
        SCOPED_TRACE(run.tone->path.filename().string() + " " + run.what);
        const json status = harness.final_status(run.job);
        ASSERT_EQ(status["state"], "done") << status.dump();
        const fs::path made = status["outputs"].at(0).get<std::string>();
        // The codec, the channels, and the length (MP3 at 8 kHz pads to its 72 ms frames).
        std::istringstream fields(probe_entries(made, "stream=codec_name,channels:format=duration", "a:0"));
        std::string codec;
        std::string channels;
        std::string seconds;
        std::getline(fields, codec, ',');
        std::getline(fields, channels);
        std::getline(fields, seconds);
        EXPECT_EQ(codec, run.codec);
        EXPECT_EQ(channels, std::to_string(run.tone->channels));
        EXPECT_NEAR(std::stod(seconds), 0.5, 0.2);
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
                  std::string("Unsupported or damaged file: not a media file ffmpeg can read: ") + name);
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
