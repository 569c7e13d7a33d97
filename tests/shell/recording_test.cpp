// The screen recorder on the test display, with the real FFmpeg: a recording with a
// pause becomes one MP4 of the recorded time, a recording of the system sound and a
// one-channel microphone carries what they heard as AAC, and a join that fails ends the
// recording with its parts kept whole: beside the output, or where the output folder's
// disk cannot take them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "core/error.h"
#include "engines/recorder/recording_gif.h"
#include "engines/recorder/recording_session.h"
#include "platform/folders.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"
#include "support/processes.h"
#include "support/recorded_events.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Recording : public ::testing::Test
{
  protected:
    // Work folders are made in the system temporary folder: this test's own, so that the
    // test finds its recording's folder and never another test program's running beside it.
    ScratchDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};

    Recording()
    {
        RecorderSetup setup;
        setup.events = events;
        setup.display = std::getenv("DISPLAY");
        setup.tick_period = 200ms;
        recorder = std::make_shared<Recorder>(std::move(setup));
    }

    static RecordOptions region()
    {
        RecordOptions options;
        options.source = RegionSource{{0, 0, 320, 240}};
        return options;
    }

    // The work folder of the recording in progress: the one holding its first segment.
    fs::path work_folder() const
    {
        for (const auto& entry : fs::directory_iterator(temp.path())) {
            if (entry.path().filename().string().starts_with("ruvo-work-") && fs::exists(entry.path() / "seg001.mkv"))
                return entry.path();
        }
        return {};
    }

    // The recorded time of the latest tick.
    double last_elapsed()
    {
        double elapsed = -1;
        for (const auto& line : events->lines()) {
            if (line.starts_with("recorder://tick "))
                elapsed = nlohmann::json::parse(line.substr(16)).at("elapsed").get<double>();
        }
        return elapsed;
    }

    std::string stop_error()
    {
        try {
            recorder->stop();
        } catch (const EngineError& error) {
            return error.what();
        }
        return "";
    }

    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    std::shared_ptr<Recorder> recorder;
    ScratchDir output;
};

TEST_F(Recording, PausedTimeIsLeftOut)
{
    const auto began = std::chrono::steady_clock::now();
    recorder->start(region(), output.path());
    const fs::path work = work_folder();
    ASSERT_FALSE(work.empty());
    std::this_thread::sleep_for(3s);
    recorder->pause();
    recorder->pause();
    std::this_thread::sleep_for(2s);
    recorder->resume();
    EXPECT_TRUE(fs::exists(work / "seg002.mkv"));
    std::this_thread::sleep_for(2s);
    const double shown = last_elapsed();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const fs::path saved = recorder->stop();

    EXPECT_EQ(saved.parent_path(), output.path());
    EXPECT_TRUE(saved.filename().string().starts_with("Recording ")) << saved;
    EXPECT_EQ(saved.extension(), ".mp4");
    // The file is as long as the time the recorder showed, which leaves the pause out.
    // (Its clock starts with FFmpeg's first grabbed frame, a little before the start
    // returns, by as long as FFmpeg took to get its encoder going; and the last time
    // shown may be up to one half-second tick older than the stop.)
    EXPECT_NEAR(seconds_of(saved), shown, 0.8);
    EXPECT_GT(shown, 4.8);
    EXPECT_LT(shown, wall - 1.8);
    EXPECT_EQ(probe_entries(saved, "stream=codec_name,width,height", "v:0"), "h264,320,240");
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(output.names(), std::vector<std::string>{saved.filename().string()});

    const auto lines = events->lines();
    ASSERT_FALSE(lines.empty());
    const nlohmann::ordered_json finished{
        {"path", saved.string()}, {"error", nullptr}, {"kept", nullptr}, {"details", nullptr}};
    EXPECT_EQ(lines.back(), "recorder://finished " + finished.dump());
    bool paused_seen = false;
    for (const auto& line : lines)
        paused_seen = paused_seen || line.find("\"state\":\"paused\"") != std::string::npos;
    EXPECT_TRUE(paused_seen);

    EXPECT_EQ(stop_error(), "nothing is being recorded");
    EXPECT_EQ(events->lines().size(), lines.size());
}

// The loudness of the file's first sound track over its whole length, in dBFS.
double sound_level(const fs::path& file)
{
    const std::string stats = ffmpeg({"-i", file.string(), "-map", "0:a:0", "-af",
                                      "astats=metadata=1:reset=0,ametadata=mode=print:key=lavfi.astats.Overall.RMS_"
                                      "level:file=-",
                                      "-f", "null", "-"});
    const std::string key = "lavfi.astats.Overall.RMS_level=";
    const auto at = stats.rfind(key);
    if (at == std::string::npos) return -1000;
    return std::stod(stats.substr(at + key.size()));
}

// What a player plays into the speakers while the recording runs ends up in the MP4 as
// an AAC track as long as the video; silence before the tone does not shift it.
TEST_F(Recording, SystemSoundBecomesAnAacTrack)
{
    PrivateSoundServer sound;
    RecordOptions options = region();
    options.system_audio = true;
    recorder->start(options, output.path());
    std::this_thread::sleep_for(1s);
    {
        const auto tone = sound.play_tone(10);
        std::this_thread::sleep_for(3s);
    }
    const fs::path saved = recorder->stop();

    EXPECT_EQ(probe_entries(saved, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(probe_entries(saved, "stream=codec_name", "a"), "aac");
    const double video = seconds_of(saved, "v:0");
    EXPECT_GT(video, 3.5);
    EXPECT_NEAR(seconds_of(saved, "a:0"), video, 0.3);
    // A 440 Hz tone at FFmpeg's sine level is about -21 dBFS; silence is far below -60.
    EXPECT_GT(sound_level(saved), -40.0);
}

// A plain one-channel microphone and the system sound, with a pause: one MP4 with one
// stereo AAC track that mixes both, as long as the picture.
TEST_F(Recording, AMonoMicrophoneAndTheSystemSoundAreMixedIntoOneTrack)
{
    PrivateSoundServer sound;
    RecordOptions options = region();
    options.mic = PrivateSoundServer::kMonoMic;
    options.system_audio = true;
    recorder->start(options, output.path());
    {
        const auto tone = sound.play_tone(10);
        std::this_thread::sleep_for(2s);
        recorder->pause();
        std::this_thread::sleep_for(1s);
        recorder->resume();
        std::this_thread::sleep_for(2s);
    }
    const double shown = last_elapsed();
    const fs::path saved = recorder->stop();

    EXPECT_EQ(probe_entries(saved, "stream=codec_name,channels", "a"), "aac,2") << "one track, both sources mixed";
    const double video = seconds_of(saved, "v:0");
    EXPECT_NEAR(video, shown, 0.8);
    EXPECT_NEAR(seconds_of(saved, "a:0"), video, 0.3);
    EXPECT_GT(sound_level(saved), -40.0);
    EXPECT_EQ(output.names(), std::vector<std::string>{saved.filename().string()});
}

// An FFmpeg that records as the real one does but fails every join, the way a full disk
// or a broken build would fail it.
fs::path ffmpeg_failing_joins(const fs::path& folder)
{
    const fs::path script = folder / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "case \" $* \" in *\" concat \"*) echo 'concat: join refused' >&2; exit 1 ;; esac\n"
                             "exec /usr/bin/ffmpeg \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return folder;
}

// The folder a failed join's error names, as the error writes it.
fs::path named_folder(const std::string& error)
{
    const std::string marker = "the recorded parts are kept in \"";
    const auto at = error.find(marker);
    if (at == std::string::npos) return {};
    const auto from = at + marker.size();
    return error.substr(from, error.find('"', from) - from);
}

// A join that fails loses nothing: the segments and the sound track, each still playable,
// wait in a folder beside where the recording would be, which the error names.
TEST_F(Recording, AFailedJoinKeepsThePartsBesideTheOutput)
{
    ScratchDir programs;
    const ScopedEnv bin_dir{"RUVO_BIN_DIR", ffmpeg_failing_joins(programs.path()).string()};
    PrivateSoundServer sound;
    RecordOptions options = region();
    options.system_audio = true;
    recorder->start(options, output.path());
    const fs::path work = work_folder();
    ASSERT_FALSE(work.empty());
    {
        const auto tone = sound.play_tone(10);
        std::this_thread::sleep_for(1500ms);
        recorder->pause();
        recorder->resume();
        std::this_thread::sleep_for(1500ms);
    }
    const std::string error = stop_error();
    EXPECT_TRUE(error.starts_with("FFmpeg failed: concat: join refused")) << error;
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(fs::exists(work));

    const fs::path kept = named_folder(error);
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_EQ(kept.parent_path(), output.path());
    EXPECT_TRUE(kept.filename().string().starts_with("Recording ")) << kept;
    EXPECT_EQ(output.names(), std::vector<std::string>{kept.filename().string()});
    EXPECT_EQ(names_in(kept), (std::vector<std::string>{"seg001.mkv", "seg002.mkv", "system.wav"}));
    for (const char* segment : {"seg001.mkv", "seg002.mkv"}) {
        EXPECT_EQ(probe_entries(kept / segment, "stream=codec_name,width,height", "v:0"), "h264,320,240") << segment;
        EXPECT_GT(seconds_of(kept / segment), 0.5) << segment;
    }
    EXPECT_GT(seconds_of(kept / "system.wav", "a:0"), 2.5);
    EXPECT_GT(sound_level(kept / "system.wav"), -40.0);

    // The screen is told the reason and the folder apart, and the whole text.
    const nlohmann::ordered_json finished{{"path", nullptr},
                                          {"error", "FFmpeg failed: concat: join refused"},
                                          {"kept", kept.string()},
                                          {"details", error}};
    EXPECT_EQ(events->lines().back(), "recorder://finished " + finished.dump());
    // Its end is the last word about it: no tick follows.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(events->lines().back(), "recorder://finished " + finished.dump());
}

// What befalls the output folder while a recording runs.
struct OutputMishap {
    const char* name;
    bool on_small_disk;
    void (*befall)(const SmallDisk* disk, const fs::path& output);
    // Why the recording was not saved, in words.
    const char* reason;
    // Why the parts are not beside the output.
    const char* not_beside;
};

class RecordingMishap : public Recording, public ::testing::WithParamInterface<OutputMishap>
{
};

// A save that the output folder's disk refuses loses nothing either: every part is
// kept whole, to its full length, in the program's own folder on the disk the parts are
// on, and the error names that folder. The reason says what befell the output folder,
// not what FFmpeg last printed; the recorder screen gets the folder as a field of its own.
TEST_P(RecordingMishap, PartsTheOutputFolderCannotTakeAreKeptWholeElsewhere)
{
    const OutputMishap& mishap = GetParam();
    ScratchDir place;
    const ScopedEnv data_home{"XDG_DATA_HOME", (place / "data").string()};
    const fs::path mounted = place / "disk";
    fs::create_directory(mounted);
    std::optional<SmallDisk> disk;
    if (mishap.on_small_disk) {
        disk.emplace(mounted, place / "disk.img", std::uint64_t{32} << 20);
        if (!disk->mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    }
    const fs::path out = mounted / "Videos";
    fs::create_directory(out);
    PrivateSoundServer sound;

    RecordOptions options = region();
    options.system_audio = true;
    recorder->start(options, out);
    const fs::path work = work_folder();
    ASSERT_FALSE(work.empty());
    double shown = 0;
    {
        const auto tone = sound.play_tone(10);
        std::this_thread::sleep_for(1500ms);
        mishap.befall(disk ? &*disk : nullptr, out);
        recorder->pause();
        recorder->resume();
        std::this_thread::sleep_for(2s);
        shown = last_elapsed();
    }
    const std::string error = stop_error();
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(fs::exists(work));

    const fs::path kept = named_folder(error);
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_EQ(kept.parent_path(), place / "data" / app_identifier / "Unsaved recordings") << error;
    EXPECT_TRUE(kept.filename().string().starts_with("Recording ")) << kept;
    EXPECT_TRUE(error.starts_with(std::string(mishap.reason) + "; the recorded parts are kept in \"")) << error;
    EXPECT_NE(error.find(std::string("(not beside the output: ") + mishap.not_beside), std::string::npos) << error;
    const nlohmann::ordered_json finished{
        {"path", nullptr}, {"error", mishap.reason}, {"kept", kept.string()}, {"details", error}};
    EXPECT_EQ(events->lines().back(), "recorder://finished " + finished.dump());
    EXPECT_EQ(names_in(kept), (std::vector<std::string>{"seg001.mkv", "seg002.mkv", "system.wav"}));
    // Every part plays to its end: the segments together as long as the time shown
    // (see PausedTimeIsLeftOut), the sound as long as all of it.
    double pictures = 0;
    for (const char* segment : {"seg001.mkv", "seg002.mkv"}) {
        EXPECT_EQ(probe_entries(kept / segment, "stream=codec_name,width,height", "v:0"), "h264,320,240") << segment;
        pictures += played_seconds(kept / segment, "v:0");
    }
    EXPECT_NEAR(pictures, shown, 0.8);
    EXPECT_NEAR(played_seconds(kept / "system.wav", "a:0"), shown, 0.8);
    EXPECT_GT(sound_level(kept / "system.wav"), -40.0);
    if (fs::exists(out)) {
        for (const std::string& name : names_in(out))
            ADD_FAILURE() << "left in the output folder: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutputFolder, RecordingMishap,
    ::testing::Values(
        OutputMishap{"DiskFillsUp", true,
                     [](const SmallDisk* disk, const fs::path&) { disk->fill_leaving(std::uintmax_t{32} << 10); },
                     "There is not enough space in the output folder", "There is not enough space"},
        OutputMishap{"DiskTurnsReadOnly", true,
                     [](const SmallDisk* disk, const fs::path&) { ASSERT_TRUE(disk->make_read_only()); },
                     "The output folder's disk is read-only", "Read-only file system"},
        OutputMishap{"FolderIsDeleted", false, [](const SmallDisk*, const fs::path& output) { fs::remove_all(output); },
                     "The output folder no longer exists", "No such file or directory"}),
    [](const ::testing::TestParamInfo<OutputMishap>& info) { return std::string(info.param.name); });

TEST_F(Recording, ACaptureRecordingBecomesAGifNoWiderThan960)
{
    std::promise<CaptureRecordingResult> reported;
    recorder->on_capture_finished([&](CaptureRecordingResult result) { reported.set_value(std::move(result)); });
    RecordOptions options;
    options.source = RegionSource{{0, 0, 1200, 600}};
    recorder->start(options, output.path(), true);
    std::this_thread::sleep_for(2s);
    recorder->stop();
    auto result = reported.get_future();
    ASSERT_EQ(result.wait_for(testing::kEventLimit), std::future_status::ready);
    const CaptureRecordingResult ended = result.get();
    ASSERT_TRUE(ended.path) << ended.error;
    EXPECT_TRUE(ended.gif);
    // A capture's recording is shown in the preview card, not announced to the recorder screen.
    for (const auto& line : events->lines())
        EXPECT_FALSE(line.starts_with("recorder://finished")) << line;

    const GifFile gif = make_gif(*ended.path);
    EXPECT_EQ(gif.path.extension(), ".gif");
    EXPECT_EQ(gif.path.stem(), ended.path->stem());
    EXPECT_EQ(gif.width, 960U);
    EXPECT_EQ(gif.height, 480U);
    EXPECT_EQ(probe_entries(gif.path, "stream=codec_name,width,height", "v:0"), "gif,960,480");
    EXPECT_EQ(output.names(), std::vector<std::string>{gif.path.filename().string()});
}

TEST_F(Recording, OneRecordingAtATime)
{
    recorder->start(region(), output.path());
    try {
        recorder->start(region(), output.path());
        ADD_FAILURE() << "a second recording started";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "a recording is already running");
    }
    recorder->stop();
}

} // namespace
} // namespace ruvo::testing
