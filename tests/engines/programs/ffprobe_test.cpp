/*
 * Checks how a media file's details are read through FFprobe, from the parsing of its JSON report
 * to whole probes of real files. The parser tests give parse_probe_report fixed text and compare
 * the result as JSON. The file tests share clips made once per suite and call video_probe, which
 * also reuses results for unchanged files and refuses playlists through an input guard. Some of
 * them put a logging script in front of FFprobe to count how often it starts. That reuse and the
 * guard's list last as long as the process, so a test that counts starts needs a file path not
 * probed before.
 */
#include "engines/programs/ffprobe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/program_runner.h"
#include "fs/file_handle.h"
#include "platform/child_process.h"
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
using testing::error_text;
using testing::ScratchDir;

// Turns the parsed report back into one line of JSON, so a single comparison covers each field,
// including those that must be null.
std::string probe_json(std::string_view report)
{
    return media_info_json(parse_probe_report(report)).dump();
}

TEST(ParseRational, ReadsPositiveRatiosOnly)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Each side may be any decimal number, even with an exponent: 2.5e1/1 is 25. The result must
    // be above zero and finite, and both the slash and a text free of leading spaces are required.
    const Case cases[] = {
        {"30000/1001", 30000.0 / 1001.0},
        {"25/1", 25.0},
        {"2.5e1/1", 25.0},
        {"+50/2", 25.0},
        {"0/0", std::nullopt},
        {"25/0", std::nullopt},
        {"-25/1", std::nullopt},
        {"25/-1", std::nullopt},
        {"30", std::nullopt},
        {"", std::nullopt},
        {" 25/1", std::nullopt},
        {"25/1/2", std::nullopt}, // the part after the first slash is "1/2"
        {"a/1", std::nullopt},
        {"NaN/1", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = parse_rational(c.text);
        // A fatal check, because the expected value is dereferenced below and must exist whenever
        // a result does.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
        }
    }
}

TEST(ParseProbeReport, TakesEachFieldByItsRule)
{
    struct Case {
        const char* what;
        const char* report;
        const char* expected; // media_info_json of the result
    };
    // The average frame rate wins over r_frame_rate, so the first case gives 30000/1001 = 29.97
    // and not 60; r_frame_rate steps in when the average is 0/0. The first fitting stream of each
    // type is taken. Missing names become "?", missing counts 0, and a missing duration, size or
    // frame rate null. A width of 4294967297 wraps to 1, while a size of 1e30 stops at the largest
    // 64-bit number.
    const Case cases[] = {
        {"a typical FFprobe report",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","width":1920,"height":1080,
             "avg_frame_rate":"30000/1001","r_frame_rate":"60/1","disposition":{"attached_pic":0}},
            {"codec_type":"audio","codec_name":"aac","channels":2,"sample_rate":"48000"}],
            "format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","duration":"12.5","size":"1048576"}})",
         R"({"duration":12.5,"size":1048576,"container":"mov,mp4,m4a,3gp,3g2,mj2","video":{"codec":"h264","width":1920,"height":1080,"fps":29.97002997002997},"audio":{"codec":"aac","channels":2,"sampleRate":48000}})"},
        {"a cover picture is no video stream",
         R"({"streams":[{"codec_type":"audio","codec_name":"mp3","channels":1,"sample_rate":"+44100"},
            {"codec_type":"video","codec_name":"png","width":64,"height":64,"disposition":{"attached_pic":1}}],
            "format":{"format_name":"mp3","duration":2,"size":4096}})",
         R"({"duration":2.0,"size":4096,"container":"mp3","video":null,"audio":{"codec":"mp3","channels":1,"sampleRate":44100}})"},
        {"the real video after a leading cover picture; non-objects skipped",
         R"({"streams":[7,"x",{"codec_type":"video","codec_name":"mjpeg","disposition":{"attached_pic":1}},
            {"codec_type":"video","codec_name":"vp9","width":640,"height":480,"avg_frame_rate":"0/0","r_frame_rate":"25/1"}]})",
         R"({"duration":null,"size":null,"container":"?","video":{"codec":"vp9","width":640,"height":480,"fps":25.0},"audio":null})"},
        {"attached_pic other than the integer 1 still counts as video",
         R"({"streams":[{"codec_type":"video","disposition":{"attached_pic":"1"},"avg_frame_rate":"0/0","r_frame_rate":"0/0"}]})",
         R"({"duration":null,"size":null,"container":"?","video":{"codec":"?","width":0,"height":0,"fps":null},"audio":null})"},
        {"malformed sizes and counts give 0",
         R"({"streams":[{"codec_type":"video","width":-5,"height":1.5,"avg_frame_rate":30},
            {"codec_type":"audio","channels":"2","sample_rate":48000},{"codec_type":"audio","codec_name":"later"}]})",
         R"({"duration":null,"size":null,"container":"?","video":{"codec":"?","width":0,"height":0,"fps":null},"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
        {"widths wrap modulo 2^32; sample rates beyond 32 bits give 0",
         R"({"streams":[{"codec_type":"video","width":4294967297,"height":4294967296},
            {"codec_type":"audio","sample_rate":"4294967296"}]})",
         R"({"duration":null,"size":null,"container":"?","video":{"codec":"?","width":1,"height":0,"fps":null},"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
        {"negative sample rate, N/A duration, unreadable size",
         R"({"streams":[{"codec_type":"audio","sample_rate":"-1"}],"format":{"duration":"N/A","size":"N/A","format_name":7}})",
         R"({"duration":null,"size":null,"container":"?","video":null,"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
        {"zero duration is none; negative size saturates to 0",
         R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"0.000000","size":"-3"}})",
         R"({"duration":null,"size":0,"container":"?","video":null,"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
        {"negative duration is none; a huge size saturates",
         R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"-1","size":1e30}})",
         R"({"duration":null,"size":18446744073709551615,"container":"?","video":null,"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
        {"a format that is not an object gives the missing values",
         R"({"streams":[{"codec_type":"audio"}],"format":[1]})",
         R"({"duration":null,"size":null,"container":"?","video":null,"audio":{"codec":"?","channels":0,"sampleRate":0}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe_json(c.report), c.expected) << c.what;
}

TEST(ParseProbeReport, FailsOnlyWithoutJsonOrWithoutStreams)
{
    struct Case {
        const char* report;
        EngineError::Kind kind;
        const char* text; // the start of the payload
    };
    // Text that is not JSON is a plain message, whereas valid JSON without a usable stream is
    // Unsupported. A lone cover picture counts as no stream. Only the start of the payload is
    // compared, since the JSON parser's own words may follow "ffprobe output: ".
    const Case cases[] = {
        {"not json", EngineError::Kind::Message, "ffprobe output: "},
        {"{\"streams\":", EngineError::Kind::Message, "ffprobe output: "},
        {"{}", EngineError::Kind::Unsupported, "no audio or video found in this file"},
        {R"({"streams":{}})", EngineError::Kind::Unsupported, "no audio or video found in this file"},
        {R"({"streams":[]})", EngineError::Kind::Unsupported, "no audio or video found in this file"},
        {R"({"streams":[{"codec_type":"subtitle"},{"codec_type":"data"}]})", EngineError::Kind::Unsupported,
         "no audio or video found in this file"},
        {R"({"streams":[{"codec_type":"video","disposition":{"attached_pic":1}}]})", EngineError::Kind::Unsupported,
         "no audio or video found in this file"},
    };
    for (const Case& c : cases) {
        try {
            parse_probe_report(c.report);
            // Records the failure without throwing, so the catch below is not entered and the loop
            // goes on to the next case.
            ADD_FAILURE() << "no error for " << c.report;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.report;
            EXPECT_TRUE(error.payload().starts_with(c.text)) << c.report << ": " << error.payload();
        }
    }
}

// Media files made once by FFmpeg's own test sources, shared by the tests below.
class ProbeFiles : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<ScratchDir>();
        // The values chosen here are the ones the tests expect back: 320x240, 25 frames a second,
        // about 2 s, and sound at 44100 Hz. The second file holds a tone and a PNG marked as
        // attached picture, the way a song carries its cover.
        make({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2:sample_rate=44100",
              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path("talk.mp4")});
        make({"-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i", "color=s=64x64:d=1", "-map", "0", "-map", "1",
              "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", path("song.mp3")});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves this function alone, so
    // the caller carries on with the file missing.
    static void make(std::vector<std::string> args)
    {
        // These options go to the front, ahead of the inputs; "-y" overwrites an existing file
        // without asking.
        args.insert(args.begin(), {"-v", "error", "-y"});
        ChildRunOptions options;
        options.time_limit = testing::kJobLimit;
        ASSERT_EQ(run_child(program_command("ffmpeg", std::move(args)), options).exit_code, 0);
    }
    // Dereferences dir_, so it may be called only between SetUpTestSuite and TearDownTestSuite.
    static std::string path(const std::string& name) { return (*dir_ / name).string(); }

    static std::unique_ptr<ScratchDir> dir_;
};
std::unique_ptr<ScratchDir> ProbeFiles::dir_;

TEST_F(ProbeFiles, ReadsAVideoWithSound)
{
    const MediaInfo info = video_probe(path("talk.mp4"), {});
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.container, "mov,mp4,m4a,3gp,3g2,mj2");
    // The encoded length need not be exactly 2 s, because sound is stored in whole frames, hence
    // the tolerance.
    EXPECT_NEAR(*info.duration, 2.0, 0.1);
    EXPECT_EQ(*info.size, std::filesystem::file_size(path("talk.mp4")));
    EXPECT_EQ(info.video->codec, "h264");
    EXPECT_EQ(info.video->width, 320U);
    EXPECT_EQ(info.video->height, 240U);
    EXPECT_DOUBLE_EQ(*info.video->fps, 25.0);
    EXPECT_EQ(info.audio->codec, "aac");
    EXPECT_EQ(info.audio->channels, 1U);
    EXPECT_EQ(info.audio->sample_rate, 44100U);
}

// A screen shows a file's details before its job runs: the job's probe of the same,
// unchanged file starts no FFprobe, while a file changed since is read again.
TEST_F(ProbeFiles, AnUnchangedFileIsReadOnceAndAChangedOneAgain)
{
    ScratchDir bin;
    // The script logs a line for calls that ask for streams and leaves out others, such as a
    // listing of demuxers, so the count is that of real probes. It then hands over to the system's
    // FFprobe with the same arguments.
    testing::write_script(bin / "ffprobe",
                          "case \"$*\" in *-show_streams*) echo probed >> \"$(dirname \"$0\")/calls\" ;; esac\n"
                          "exec /usr/bin/ffprobe \"$@\"");
    const testing::ScopedEnv bin_dir("RUVO_BIN_DIR", bin.path().native());
    const auto probes = [&] { return testing::read_text_lines(bin / "calls").size(); };
    // A copy under its own name, since talk.mp4 may have been probed already by another test in
    // this process, which would spoil the count of 1.
    const fs::path file = *dir_ / "changing.mp4";
    fs::copy_file(path("talk.mp4"), file, fs::copy_options::overwrite_existing);

    EXPECT_TRUE(video_probe(file, {}).video);
    EXPECT_TRUE(video_probe(file, {}).video);
    EXPECT_EQ(probes(), 1u);

    // Another file put in its place, then the same file written again.
    fs::copy_file(path("song.mp3"), file, fs::copy_options::overwrite_existing);
    // The path is the same but the content is now a song, so a result remembered by path alone
    // would still claim a video.
    EXPECT_FALSE(video_probe(file, {}).video);
    EXPECT_EQ(probes(), 2u);
    fs::copy_file(path("talk.mp4"), file, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(video_probe(file, {}).video);
    // The content equals that of the first probe, yet the file was written anew and has to be read
    // again. The probe after this one finds it unchanged and adds no call.
    EXPECT_EQ(probes(), 3u);
    EXPECT_TRUE(video_probe(file, {}).video);
    EXPECT_EQ(probes(), 3u);
}

// A suite of its own, so that its process has not widened the guard before.
class InputGuard : public ProbeFiles
{
};

// The first probe of a usual file starts one FFprobe, not a listing of the demuxers too; a
// file in a container outside the usual ones is still read, with the whole list.
TEST_F(InputGuard, AUsualFileIsReadWithoutListingTheDemuxersAndARareOneWithThem)
{
    ScratchDir bin;
    // Unlike a log of probes alone, this one records the arguments of each call, so listings of
    // the demuxers can be told apart from reads of the file.
    testing::write_script(bin / "ffprobe", "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                           "exec /usr/bin/ffprobe \"$@\"");
    const testing::ScopedEnv bin_dir("RUVO_BIN_DIR", bin.path().native());
    const auto listings = [&] {
        const auto calls = testing::read_text_lines(bin / "calls");
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.find("-demuxers") != std::string::npos; });
    };
    const fs::path usual = *dir_ / "usual.mp4";
    fs::copy_file(path("talk.mp4"), usual, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(video_probe(usual, {}).video);
    // One call in total also rules out a second attempt at the same file.
    EXPECT_EQ(testing::read_text_lines(bin / "calls").size(), 1U);
    EXPECT_EQ(listings(), 0);

    // The NUT container stands outside the usual demuxers, so the first attempt under the narrow
    // guard fails and the full list has to be fetched.
    make({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "mpeg4", "-f", "nut", path("rare.nut")});
    const MediaInfo rare = video_probe(path("rare.nut"), {});
    EXPECT_EQ(rare.container, "nut");
    ASSERT_TRUE(rare.video);
    EXPECT_EQ(rare.video->codec, "mpeg4");
    EXPECT_EQ(listings(), 1);
    // The widened list stays in force for the process: the guard's last argument, which holds the
    // demuxer names, now includes nut. Otherwise a later FFmpeg run would refuse a file that the
    // probe had accepted.
    const std::vector<std::string> guard = media_input_guard_args();
    EXPECT_NE(guard.back().find("nut"), std::string::npos) << "every later run allows it too";
}

TEST_F(ProbeFiles, SkipsTheCoverPictureOfASong)
{
    // The file does contain a PNG video stream; its attached_pic mark is what keeps it out of the
    // result.
    const MediaInfo info = video_probe(path("song.mp3"), {});
    EXPECT_FALSE(info.video);
    ASSERT_TRUE(info.audio);
    EXPECT_EQ(info.audio->codec, "mp3");
    EXPECT_EQ(info.container, "mp3");
}

// The file is named without its folders, a control character in its name written out.
TEST_F(ProbeFiles, RefusesWhatIsNoMediaFileByItsName)
{
    // Each pair holds the name on disk and the name in the message. The newline becomes the two
    // characters \n and the escape byte becomes \x1b, so a file name cannot break the line or
    // colour a terminal.
    const std::pair<const char*, const char*> names[] = {
        {"notes.txt", "notes.txt"},
        {"clip\nx\x1b[31m.mp4", "clip\\nx\\x1b[31m.mp4"},
    };
    for (const auto& [name, shown] : names) {
        const std::string text = dir_->write(name, "hello\nthis is text\n").string();
        EXPECT_EQ(error_text([&] { video_probe(text, {}); }),
                  std::string("Unsupported or damaged file: not a media file ffmpeg can read: ") + shown);
    }
}

// Without the guard FFprobe reads each of these as a playlist and follows what it names.
TEST_F(ProbeFiles, RefusesPlaylistsThatNameOtherFilesOrAddresses)
{
    // The listener stands in for a remote server. It is non-blocking so that the accept at the end
    // returns at once when nobody has connected, instead of waiting.
    const FileHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one; getsockname then reads it back
    // for the address used in the playlists.
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    const std::string http = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";

    const std::string hls_head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n";
    // Both playlist formats are tried with a local file and with a network address. Two of them
    // name talk.mp4, which can be read, so their refusal must come from the playlist itself and
    // not from a bad target.
    const std::pair<const char*, std::string> playlists[] = {
        {"local.m3u8", hls_head + path("talk.mp4") + "\n#EXT-X-ENDLIST\n"},
        {"passwd.m3u8", hls_head + "/etc/passwd\n#EXT-X-ENDLIST\n"},
        {"remote.m3u8", hls_head + http + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile talk.mp4\n"},
        {"remote.ffconcat", "ffconcat version 1.0\nfile '" + http + "'\n"},
    };
    for (const auto& [name, body] : playlists) {
        const std::string file = dir_->write(name, body).string();
        EXPECT_EQ(error_text([&] { video_probe(file, {}); }),
                  std::string("Unsupported or damaged file: not a media file ffmpeg can read: ") + name);
    }
    // A connection would already be waiting in the listener's queue and accept would return a
    // descriptor of 0 or more, so a negative result means none was made.
    EXPECT_LT(::accept(listener.get(), nullptr, nullptr), 0) << "a playlist reached the network";
}

TEST_F(ProbeFiles, GivesUpOnAFileThatNeverAnswersAndStopsOnRequest)
{
    // Opening a named pipe for reading blocks until someone opens it for writing. Nobody does, so
    // FFprobe hangs as it would on storage that never answers.
    const std::filesystem::path fifo = dir_->path() / "stalled.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const auto started = std::chrono::steady_clock::now();
    // The third argument limits the probe to one second. Running out of time is told in the same
    // words as an unreadable file, and the generous 10 s bound below leaves room for a slow
    // machine.
    EXPECT_EQ(error_text([&] { video_probe(fifo, {}, 1s); }),
              "Unsupported or damaged file: not a media file ffmpeg can read: stalled.mp4");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    std::stop_source stop;
    // Waits until an FFprobe naming the pipe is running, so the stop meets a probe under way and
    // not one yet to start. The wait ends after 200 tries with pauses of 10 ms, about 2 s, and the
    // stop is requested even then.
    std::thread stopper([&] {
        for (int i = 0; i < 200 && testing::processes_mentioning(fifo.string(), "ffprobe").empty(); ++i)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    try {
        // No limit is passed here, so the default applies and the stop request is what should end
        // the probe.
        video_probe(fifo, stop.get_token());
        ADD_FAILURE() << "the probe ended by itself";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    // The thread uses stop and fifo by reference and must end before they do; destroying a
    // std::thread that was not joined would also end the program.
    stopper.join();
    // Covers both probes above: neither the one that ran out of time nor the cancelled one may
    // leave its child behind.
    EXPECT_TRUE(testing::processes_mentioning(fifo.string(), "ffprobe").empty());
}

} // namespace
} // namespace ruvo
