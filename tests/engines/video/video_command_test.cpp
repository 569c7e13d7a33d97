/*
 * Checks the FFmpeg argument lists built for converting, trimming by copy and joining, and the
 * decision whether a copied trim is cut exactly. The tests pass options as JSON through
 * parse_video_plan, settle the resulting plan against hand-made probe results, and hand the
 * settled conversion to the function that builds the arguments. Expected lists are compared whole
 * where order matters, and by runs of neighbouring items or by position elsewhere, because FFmpeg
 * applies an option to the input or output that follows it. The cut checks work on lists of packet
 * times made up here, so key frames, reordering and clock offsets can be set to the millisecond.
 */
#include "engines/video/video_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ruvo
{
namespace
{

using nlohmann::json;

const std::filesystem::path kInput = "/in/talk.mp4";
// The extension .part tells FFmpeg nothing about the container, so the expected lists name the
// format with -f.
const std::filesystem::path kOutput = "/out/.talk.0123.part";
const std::filesystem::path kListing = "/work/packets.txt";
// Rounds both sides down to even numbers, as yuv420p in libx264 needs: a width of 1921 gives
// trunc(960.5)*2 = 1920.
const std::string kEven = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
// Aims at -16 LUFS with a true peak of at most -1.5 dBTP and a loudness range of 11 LU.
const std::string kLoudness = "loudnorm=I=-16:TP=-1.5:LRA=11";

// Leaving out the duration gives a 30 s file, so a trim without an end still has a length; passing
// std::nullopt gives a file of unknown length. The container is of the MP4 family until a test
// overwrites it, which matters because the way of seeking depends on it.
MediaInfo media(std::optional<VideoStreamInfo> video, bool sound, std::optional<double> duration = 30)
{
    MediaInfo info;
    info.duration = duration;
    info.container = "mov,mp4,m4a,3gp,3g2,mj2";
    info.video = std::move(video);
    if (sound) info.audio = AudioStreamInfo{"aac", 2, 48000};
    return info;
}

// H.264 by default, so together with the AAC sound of media() the streams can be copied into MP4,
// MOV and Matroska. A rate of std::nullopt stands for a probe that could not tell it.
VideoStreamInfo picture(std::uint32_t width, std::uint32_t height, std::optional<double> fps = 30)
{
    return {"h264", width, height, fps};
}

// The case tables hold references to these two, so a test that needs another codec, container or
// start time changes a copy.
const MediaInfo kTalk = media(picture(1280, 720), true);
const MediaInfo kMute = media(picture(1280, 720), false);

// The last argument turns hardware encoding off, so the expected libx264 does not depend on the
// graphics card of the computer running the tests.
VideoConversion settled(const json& options, const MediaInfo& probe)
{
    return settle_conversion(parse_video_plan(options), probe, false);
}

// Builds the encoding arguments even where the settled conversion would be a copy: an MP4 trim of
// kTalk has copies set, yet the trim tests below still read the encoder's options from here.
FfmpegArgs single(const json& options, const MediaInfo& probe, const FfmpegArgs& guard = {})
{
    return single_conversion_args(kInput, probe, settled(options, probe), kOutput, guard);
}

// Whether `part` appears in `args` as consecutive items.
bool has_run(const FfmpegArgs& args, const FfmpegArgs& part)
{
    // An empty part would be found in any list, so a check needs at least one item to mean
    // something.
    return std::search(args.begin(), args.end(), part.begin(), part.end()) != args.end();
}

// Index of the first match, or the size of the list when the item is absent; comparing with
// std::ssize(args) therefore checks absence. An option that appears twice, such as -ss before and
// after the input, is found at its earlier place.
std::ptrdiff_t position(const FfmpegArgs& args, const std::string& item)
{
    return std::find(args.begin(), args.end(), item) - args.begin();
}

// Progress goes to standard output as key=value lines, and -nostats stops the usual status line.
// The output path has to come last, since the options before it belong to that output.
const FfmpegArgs kTail{"-progress", "pipe:1", "-nostats", kOutput.string()};

TEST(SingleConversionArgs, AudioFormatsExtractTheSound)
{
    // The whole list is compared, so a stray option or a changed order fails too. No bitrate is
    // asked for here, and 192k is what the settings fall back to.
    EXPECT_EQ(single({{"format", "mp3"}}, kTalk),
              (FfmpegArgs{"-hide_banner", "-nostdin", "-y",         "-i",     "/in/talk.mp4", "-map",          "0:a:0",
                          "-vn",          "-c:a",     "libmp3lame", "-b:a",   "192k",         "-sn",           "-dn",
                          "-f",           "mp3",      "-progress",  "pipe:1", "-nostats",     kOutput.string()}));
    // FFmpeg's muxer for M4A is called ipod. Normalising adds the filter and the sample rate
    // before the codec, and audioKbps 128 becomes 128k.
    EXPECT_EQ(single({{"format", "m4a"}, {"normalize", true}, {"audioKbps", 128}}, kTalk),
              (FfmpegArgs{"-hide_banner", "-nostdin", "-y",        "-i",      "/in/talk.mp4", "-map",
                          "0:a:0",        "-vn",      "-af",       kLoudness, "-ar",          "48000",
                          "-c:a",         "aac",      "-b:a",      "128k",    "-sn",          "-dn",
                          "-f",           "ipod",     "-progress", "pipe:1",  "-nostats",     kOutput.string()}));
    // FLAC is lossless: -sn following straight after the codec shows that no bitrate is passed.
    EXPECT_TRUE(has_run(single({{"format", "flac"}}, kTalk), {"-c:a", "flac", "-sn", "-dn", "-f", "flac"}));
}

TEST(SingleConversionArgs, VideoKeepsItsSoundUnlessRemovedOrGif)
{
    // The expected bitrate matches 0.07 bits for each pixel shown: 1280 x 720 x 30 x 0.07 =
    // 1,935,360 bits a second, written as 1935k. The even-size filter is there even though
    // 1280x720 needs no rounding.
    EXPECT_EQ(single({{"format", "mp4"}}, kTalk),
              (FfmpegArgs{"-hide_banner", "-nostdin",   "-y",        "-i",       "/in/talk.mp4",
                          "-map",         "0:v:0",      "-map",      "0:a:0",    "-vf",
                          kEven,          "-c:v",       "libx264",   "-pix_fmt", "yuv420p",
                          "-b:v",         "1935k",      "-fps_mode", "vfr",      "-enc_time_base:v",
                          "-1",           "-c:a",       "aac",       "-b:a",     "192k",
                          "-movflags",    "+faststart", "-sn",       "-dn",      "-f",
                          "mp4",          "-progress",  "pipe:1",    "-nostats", kOutput.string()}));

    // Sound can be missing for three reasons: the input has none, the options remove it, or the
    // format cannot carry it. All three must end in the same arguments.
    const struct {
        const char* name;
        json options;
        const MediaInfo& probe;
        bool sound;
    } cases[] = {
        {"no sound in the input", {{"format", "mp4"}}, kMute, false},
        {"sound removed", {{"format", "mkv"}, {"removeAudio", true}}, kTalk, false},
        {"gif", {{"format", "gif"}}, kTalk, false},
        {"webm", {{"format", "webm"}}, kTalk, true},
    };
    for (const auto& c : cases) {
        const FfmpegArgs args = single(c.options, c.probe);
        EXPECT_EQ(has_run(args, {"-map", "0:a:0"}), c.sound) << c.name;
        // Counting catches a doubled -an as well as a missing one, and a stray one next to mapped
        // sound.
        EXPECT_EQ(std::count(args.begin(), args.end(), "-an"), c.sound ? 0 : 1) << c.name;
        EXPECT_TRUE(has_run(args, {"-map", "0:v:0"})) << c.name;
    }
    EXPECT_FALSE(has_run(single({{"format", "mkv"}}, kTalk), {"-movflags"})) << "faststart is for MP4 and MOV only";
    // With +faststart the index is moved to the front once the file is written, so playback can
    // begin before the whole file has arrived.
    EXPECT_TRUE(has_run(single({{"format", "mov"}}, kTalk), {"-movflags", "+faststart", "-sn"}));
}

TEST(SingleConversionArgs, NormalisingTouchesOnlySoundThatStays)
{
    // loudnorm may hand on sound at 192 kHz, so the rate is set back to 48000 right after it.
    EXPECT_TRUE(has_run(single({{"format", "mp4"}, {"normalize", true}}, kTalk),
                        {"-af", kLoudness, "-ar", "48000", "-c:a", "aac"}));
    // Without a sound stream there is nothing to filter, so asking for normalising must leave no
    // trace in the arguments.
    EXPECT_FALSE(has_run(single({{"format", "mp4"}, {"normalize", true}}, kMute), {"-af"}));
    EXPECT_FALSE(has_run(single({{"format", "mp4"}, {"normalize", true}}, kMute), {"-ar"}));
    EXPECT_FALSE(has_run(single({{"format", "wav"}}, kTalk), {"-ar"})) << "only the loudness filter changes the rate";
}

// Both are options of the input: it is read from the start for the trimmed length only.
TEST(SingleConversionArgs, TrimSeeksAndLimitsTheInput)
{
    // An absent seek or length means the option must not appear at all. The input is 30 s long,
    // which bounds the duration but not -t: from 12.5 to 40 gives -t 27.500, while the duration is
    // 30 - 12.5 = 17.5. A start of 25 without an end leaves 30 - 25 = 5.
    const struct {
        json trim;
        std::optional<std::string> seek;
        std::optional<std::string> length;
        std::optional<double> duration;
    } cases[] = {
        {{{"start", 12.5}, {"end", 20}}, "12.500", "7.500", 7.5},   {{{"end", 20}}, std::nullopt, "20.000", 20},
        {{{"start", 0}, {"end", 20}}, std::nullopt, "20.000", 20},  {{{"start", 25}}, "25.000", std::nullopt, 5},
        {{{"start", 12.5}, {"end", 40}}, "12.500", "27.500", 17.5},
    };
    for (const auto& c : cases) {
        const json options{{"format", "mp4"}, {"trim", c.trim}};
        const FfmpegArgs args = single(options, kTalk);
        const auto input = position(args, "-i");
        // With a length, -t and its value take the two places before -i, so limit is the index of
        // -t; without one it is the index of -i itself. The seek and its value must end exactly
        // there, which fixes the order -ss, -t, -i.
        const auto limit = c.length ? input - 2 : input;
        if (c.seek) {
            EXPECT_EQ(position(args, "-ss") + 2, limit) << c.trim;
            EXPECT_EQ(args.at(position(args, "-ss") + 1), *c.seek) << c.trim;
        } else {
            // A start of 0 counts as no seek, the same as a missing start.
            EXPECT_EQ(position(args, "-ss"), std::ssize(args)) << c.trim;
        }
        if (c.length) {
            EXPECT_EQ(position(args, "-t"), limit) << c.trim;
            EXPECT_EQ(args.at(position(args, "-t") + 1), *c.length) << c.trim;
        } else {
            EXPECT_EQ(position(args, "-t"), std::ssize(args)) << c.trim;
        }
        // Exact comparison works because 7.5, 17.5 and the whole numbers have no rounding error in
        // binary.
        EXPECT_EQ(settled(options, kTalk).duration, c.duration) << c.trim;
    }
    EXPECT_EQ(settled({{"format", "mp4"}, {"trim", {{"start", 40}}}}, kTalk).duration, std::nullopt)
        << "a trim past the end has no length to report progress against";
    // An end of 5 is no length by itself: with the input's own length unknown, nothing shows that
    // the file reaches 5 s.
    EXPECT_EQ(settled({{"format", "mp4"}, {"trim", {{"end", 5}}}}, media(picture(8, 8), true, std::nullopt)).duration,
              std::nullopt);
}

TEST(SingleConversionArgs, TheInputGuardGoesRightBeforeTheInput)
{
    // -protocol_whitelist is an input option that limits what FFmpeg may open for that input, so
    // it has to stand before -i. After it, it would no longer apply to the input.
    const FfmpegArgs args =
        single({{"format", "mp4"}, {"trim", {{"start", 2}}}}, kTalk, {"-protocol_whitelist", "file"});
    EXPECT_TRUE(has_run(args, {"-ss", "2.000", "-protocol_whitelist", "file", "-i", "/in/talk.mp4"}));
}

// FFmpeg seeks transport and program streams to the first key frame after the time asked
// for: they are read from well before the start and cut exactly once decoded.
TEST(SingleConversionArgs, StreamsSoughtByTimesAloneAreReadFromAheadAndCutAfterDecoding)
{
    // Only the container name differs from kTalk, so any difference in the arguments comes from
    // it.
    MediaInfo transport = kTalk;
    transport.container = "mpegts";
    MediaInfo program = kTalk;
    program.container = "mpeg";
    // The input is read from 12 s before the start, or from the beginning when the start is no
    // later than that. For 17.3 to 19.97 the seek goes to 17.3 - 12 = 5.3, -t is 19.97 - 5.3 =
    // 14.67, and the -ss after the input drops the first 12 s of decoded frames. For 3.3 to 13.3
    // there is no seek, so -t is the end itself and the cut is 3.3. Each run reaches to -map, and
    // those starting with -y also show that no seek comes first.
    const struct {
        const MediaInfo& probe;
        json trim;
        FfmpegArgs input;
    } cases[] = {
        {transport,
         {{"start", 17.3}, {"end", 19.97}},
         {"-ss", "5.300", "-t", "14.670", "-i", "/in/talk.mp4", "-ss", "12.000", "-map"}},
        {transport,
         {{"start", 3.3}, {"end", 13.3}},
         {"-y", "-t", "13.300", "-i", "/in/talk.mp4", "-ss", "3.300", "-map"}},
        {transport, {{"start", 12}}, {"-y", "-i", "/in/talk.mp4", "-ss", "12.000", "-map"}},
        {transport, {{"end", 5}}, {"-y", "-t", "5.000", "-i", "/in/talk.mp4", "-map"}},
        {program, {{"start", 20.25}}, {"-ss", "8.250", "-i", "/in/talk.mp4", "-ss", "12.000", "-map"}},
        {kTalk, {{"start", 20.25}}, {"-ss", "20.250", "-i", "/in/talk.mp4", "-map"}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(has_run(single({{"format", "mkv"}, {"trim", c.trim}}, c.probe), c.input)) << c.trim;

    // Subtitles are drawn on the clock of the whole input, and the times the chain hands on
    // are those it was given, for the cut after it.
    const auto chain = [&](const json& trim) {
        // Subtitles change the picture, and the transport stream makes the input start before the
        // trim does, which is the case where the two clocks can differ.
        const FfmpegArgs args = single({{"format", "mkv"}, {"trim", trim}, {"subtitles", "/a/b.srt"}}, transport);
        return args.at(position(args, "-vf") + 1);
    };
    // After a seek to 5.3 the decoded times start again near 0, so 5.3 s is added for the
    // subtitles filter; dividing by TB turns seconds into time base units. Taking it off again
    // keeps the -ss 12.000 after the input right. The filter names subs.srt and not the path from
    // the options.
    EXPECT_EQ(chain({{"start", 17.3}}), "setpts=PTS+5.300/TB,subtitles=subs.srt,setpts=PTS-5.300/TB," + kEven);
    // A start of 3.3 is read from the beginning of the file, so the clock is already right and
    // nothing is shifted.
    EXPECT_EQ(chain({{"start", 3.3}}), "subtitles=subs.srt," + kEven);
}

// Held at the frame rate the input reports, a screen recording that writes a frame only
// when something changes would lose most of its frames, and a trimmed picture that starts
// a little after its sound would show its first frame twice.
TEST(SingleConversionArgs, FramesKeepTheirTimesWhereTheFormatAllowsAndNoRateIsAsked)
{
    // vfr passes frames on with their own times instead of repeating or dropping them to hold a
    // rate, and an encoder time base of -1 takes over the input's, so those times are not rounded
    // to the frame rate.
    const FfmpegArgs keep_times{"-fps_mode", "vfr", "-enc_time_base:v", "-1"};
    // The times are kept with or without a trim, and also when the picture is scaled. An asked
    // rate of 25, AVI and GIF rule it out, and MP3 has no picture.
    const struct {
        json options;
        bool kept;
    } cases[] = {
        {{{"format", "mp4"}, {"trim", {{"start", 3.3}}}}, true},
        {{{"format", "mov"}, {"trim", {{"start", 3.3}, {"end", 8}}}}, true},
        {{{"format", "mp4"}, {"trim", {{"end", 8}}}}, true},
        {{{"format", "mp4"}}, true},
        {{{"format", "mkv"}}, true},
        {{{"format", "webm"}, {"resolution", "480"}}, true},
        {{{"format", "mp4"}, {"trim", {{"start", 3.3}}}, {"fps", 25}}, false},
        {{{"format", "avi"}, {"trim", {{"start", 3.3}}}}, false},
        {{{"format", "gif"}}, false},
        {{{"format", "mp3"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_run(single(c.options, kTalk), keep_times), c.kept) << c.options;
}

TEST(TrimByCopy, OnlyATrimOfStreamsAlreadyInTheFormatsCodecsIsCopied)
{
    const json trim{{"start", 12.5}, {"end", 20}};
    // These copies vary only the codecs, so the cases below show which codecs each format takes
    // over unchanged.
    MediaInfo vp9 = kTalk;
    vp9.video->codec = "vp9";
    vp9.audio->codec = "opus";
    // MP3 sound prevents a copy into MP4, but no longer matters once removeAudio drops it; both
    // cases are in the table.
    MediaInfo mp3_sound = kTalk;
    mp3_sound.audio->codec = "mp3";
    // A quality level still allows the copy, while a fixed bitrate forces encoding. The probe made
    // inside the table lives as long as the array, because brace initialisation extends a
    // temporary bound to a reference member.
    const struct {
        json options;
        const MediaInfo& probe;
        bool copied;
    } cases[] = {
        {{{"format", "mp4"}, {"trim", trim}}, kTalk, true},
        {{{"format", "mkv"}, {"trim", {{"end", 20}}}}, kTalk, true},
        {{{"format", "mov"}, {"trim", {{"start", 3}}}, {"quality", {{"mode", "quality"}, {"level", "high"}}}},
         kTalk,
         true},
        {{{"format", "webm"}, {"trim", trim}}, vp9, true},
        {{{"format", "mp4"}, {"trim", trim}, {"removeAudio", true}}, mp3_sound, true},
        {{{"format", "mp4"}, {"trim", trim}}, kMute, true},
        // Nothing to cut.
        {{{"format", "mp4"}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", {{"start", 0}}}}, kTalk, false},
        // Something else changes the picture or the sound.
        {{{"format", "mp4"}, {"trim", trim}, {"resolution", "720"}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}, {"fps", 24}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}, {"quality", {{"mode", "bitrate"}, {"kbps", 800}}}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}, {"normalize", true}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}, {"subtitles", "/in/talk.srt"}}, kTalk, false},
        // Streams in other codecs than the format's.
        {{{"format", "webm"}, {"trim", trim}}, kTalk, false},
        {{{"format", "avi"}, {"trim", trim}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}, {"codec", "av1"}}, kTalk, false},
        {{{"format", "mp4"}, {"trim", trim}}, vp9, false},
        {{{"format", "mp4"}, {"trim", trim}}, mp3_sound, false},
        {{{"format", "mp4"}, {"trim", trim}}, media(std::nullopt, true), false},
        // GIF and the sound alone are always encoded.
        {{{"format", "gif"}, {"trim", trim}}, kTalk, false},
        {{{"format", "m4a"}, {"trim", trim}}, kTalk, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settled(c.options, c.probe).copies, c.copied) << c.options;
}

TEST(TrimByCopy, CopyArgsSeekBeforeTheInputCutAfterItAndCopyEveryStream)
{
    const auto copy = [](const json& options, const MediaInfo& probe) {
        // The guard is the single item -G, so its place in the lists is easy to see.
        return trim_copy_args(kInput, settled(options, probe), kOutput, kListing, {"-G"});
    };
    const json trim{{"start", 12.5}, {"end", 20}};
    // Here -t follows the input and so limits the output, unlike the encoded trim, where it limits
    // the input. Its value is 20 - 12.5 = 7.5.
    const FfmpegArgs head{"-hide_banner", "-nostdin", "-y", "-ss", "12.500", "-G", "-i", "/in/talk.mp4", "-t", "7.500"};
    FfmpegArgs mp4 = head;
    // The index written into room kept for it at the front; FFmpeg exits with an error
    // when it does not fit instead of leaving the file broken.
    const std::string room = std::to_string(*settled({{"format", "mp4"}, {"trim", trim}}, kTalk).index_room);
    // -copypriorss 0 leaves out packets from before the start, and -xerror makes FFmpeg stop at an
    // error instead of carrying on. The room is taken from the settled conversion, so this test
    // checks that the value is passed on and not how it is worked out.
    mp4.insert(mp4.end(), {"-map", "0:v:0", "-map", "0:a:0", "-c", "copy", "-copypriorss", "0", "-xerror", "-moov_size",
                           room, "-sn", "-dn", "-f", "mp4"});
    // The tail ends in the output path, which closes the first output; what is appended after it
    // describes a second one. That output lists the same copied picture packets as text for 7.5 +
    // 0.5 = 8 s, and -flush_packets writes each out at once, so the listing can be read while the
    // copy is still running.
    mp4.insert(mp4.end(), kTail.begin(), kTail.end());
    // The listing of the copied packets goes half a second past the end.
    mp4.insert(mp4.end(), {"-map", "0:v:0", "-c", "copy", "-copypriorss", "0", "-t", "8.000", "-flush_packets", "1",
                           "-f", "framecrc", kListing.string()});
    EXPECT_EQ(copy({{"format", "mp4"}, {"trim", trim}}, kTalk), mp4);
    const FfmpegArgs to_the_end = copy({{"format", "mp4"}, {"trim", {{"start", 12.5}}}}, kTalk);
    // Counting covers the whole list; position() would show only the first of two limits.
    EXPECT_EQ(std::count(to_the_end.begin(), to_the_end.end(), "-t"), 0) << "no end, no time limit on either output";

    const FfmpegArgs mkv = copy({{"format", "mkv"}, {"trim", trim}, {"removeAudio", true}}, kTalk);
    EXPECT_TRUE(
        has_run(mkv, {"-map", "0:v:0", "-c", "copy", "-copypriorss", "0", "-an", "-sn", "-dn", "-f", "matroska"}));
    // With the sound removed, neither the copy nor the listing may map it.
    EXPECT_EQ(position(mkv, "0:a:0"), std::ssize(mkv));
    EXPECT_EQ(position(mkv, "-moov_size"), std::ssize(mkv)) << "Matroska's index is where it belongs";
    // Without a frame rate the room cannot be told: the index is moved to the front after.
    const FfmpegArgs unknown_rate =
        copy({{"format", "mp4"}, {"trim", trim}}, media(picture(1280, 720, std::nullopt), true));
    // The rate is part of how many packets the index has to describe, so without it the file is
    // finished first and then rewritten with its index in front.
    EXPECT_TRUE(has_run(unknown_rate, {"-movflags", "+faststart", "-sn"}));
    EXPECT_EQ(position(unknown_rate, "-moov_size"), std::ssize(unknown_rate));
    const FfmpegArgs mute = copy({{"format", "mp4"}, {"trim", trim}}, kMute);
    EXPECT_TRUE(has_run(mute, {"-map", "0:v:0", "-c", "copy", "-copypriorss", "0", "-an"})) << "no sound to map";
}

// 30 frames a second from `first` on, a key frame every `gop` frames; `delay` frames of
// reordering (B-frames) put each packet's decoding time that many frames before its showing.
std::vector<VideoPacket> packets(double first, int count, int gop, int delay)
{
    std::vector<VideoPacket> made;
    for (int i = 0; i < count; ++i) {
        // Times are worked out from the index and not added up, so rounding does not grow along
        // the list. With first 0, gop 60 and delay 2, packet 60 is a key frame shown at 2.0 and
        // decoded at 1.933.
        const double pts = first + i / 30.0;
        made.push_back({pts, pts - delay / 30.0, i % gop == 0});
    }
    return made;
}

// A missing start means from the beginning and a missing end means to the end of the file.
Trim trim_of(std::optional<double> start, std::optional<double> end)
{
    Trim trim;
    trim.start = start;
    trim.end = end;
    return trim;
}

TEST(TrimByCopy, OnlyACutFromAKeyFrameToAnEndTheCopyKeepsIsExact)
{
    // A key frame every 2 s over the whole 30 s.
    const std::vector<VideoPacket> plain = packets(0, 900, 60, 0);
    // With two frames of reordering, a copy that stops by decoding time takes in frames shown too
    // late: for an end of 13.31, the frame shown at 13.367 is decoded at 13.3 and gets in. In the
    // plain list both times agree, so the same end is exact.
    const std::vector<VideoPacket> reordered = packets(0, 900, 60, 2);
    // Trim times count from the file's start time, not from zero on its clock, so a start of 4
    // means 4.021 here. A key frame less than one frame (33.3 ms) after the start still counts as
    // on it: 21 ms passes, 34 ms does not.
    MediaInfo late = kTalk;
    late.start_time = 0.021;
    // Measured from -0.007 an end of 13.31 falls at 13.303, and from the first frame at 0.007 it
    // falls at 13.317. Frame 399, at 13.307, lies between them, so copy and decode would differ.
    // For 13.32 the two ends are 13.313 and 13.327, with no frame between.
    MediaInfo early_sound = kTalk;
    early_sound.start_time = -0.007;
    // An end of 14 falls at 15.4333 on this clock, exactly where frame 420 is shown.
    MediaInfo transport = kTalk;
    transport.start_time = 1.4333333;
    // An end past the last packet is exact only when the picture really reaches it: 600 frames run
    // to 20.0, while 599 stop at 19.967 and the cut to 20 is refused. A list of 130 packets ends
    // near 4.3 s and says nothing about an end at 13.5. Packet lists made inside the table live as
    // long as the array.
    const struct {
        const char* what;
        Trim trim;
        const MediaInfo& probe;
        const std::vector<VideoPacket>& packets;
        bool exact;
    } cases[] = {
        {"on a key frame, to the end", trim_of(4, std::nullopt), kTalk, reordered, true},
        {"on a key frame, past the end", trim_of(4, 40), kTalk, reordered, true},
        {"from the first frame, no reordering", trim_of(std::nullopt, 13.31), kTalk, plain, true},
        {"on a key frame, between frames, no reordering", trim_of(4, 13.31), kTalk, plain, true},
        {"between key frames", trim_of(3.3, std::nullopt), kTalk, reordered, false},
        {"just after a key frame", trim_of(4.01, std::nullopt), kTalk, plain, false},
        {"reordered frames decoded before the end but shown after it", trim_of(4, 14), kTalk, reordered, false},
        {"reordered, the end between frames", trim_of(4, 13.31), kTalk, reordered, false},
        {"a frame right on the end, no reordering", trim_of(4, 14), kTalk, plain, true},
        {"a frame right on the end, the file's clock starting late", trim_of(4, 14), transport,
         packets(1.4333333, 900, 60, 0), true},
        {"a frame a millisecond before the end, kept by both", trim_of(4, 13.334), kTalk, plain, true},
        // The picture starting 21 ms after the sound, as AAC's encoder delay has it in Matroska.
        {"a key frame less than a frame after the start", trim_of(4, 14), kTalk, packets(0.021, 900, 60, 0), true},
        {"a key frame a whole frame after the start", trim_of(4, 14), kTalk, packets(0.034, 900, 60, 0), false},
        {"a key frame at the start on the file's own clock", trim_of(4, std::nullopt), late, packets(0.021, 900, 60, 0),
         true},
        {"the start given on the file's clock, not from its start", trim_of(4.021, std::nullopt), late,
         packets(0.021, 900, 60, 0), false},
        {"no packets read around the end", trim_of(4, 13.5), kTalk, packets(0, 130, 60, 0), false},
        // The file's length (its sound) running on past the picture's end.
        {"the picture ending on the end", trim_of(16, 20), kTalk, packets(0, 600, 60, 2), true},
        {"the picture ending a frame before the end", trim_of(16, 20), kTalk, packets(0, 599, 60, 0), false},
        // Sound that starts 7 ms before the picture: the copy measures the end from the
        // sound's start, a decode from the first frame.
        {"the picture starting after the sound, a frame between the two ends", trim_of(std::nullopt, 13.31),
         early_sound, packets(0.007, 900, 60, 0), false},
        {"the picture starting after the sound, no frame between the two ends", trim_of(std::nullopt, 13.32),
         early_sound, packets(0.007, 900, 60, 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copy_cut_is_exact(c.trim, c.probe, c.packets), c.exact) << c.what;
}

// The settled join takes the place of settle_conversion here, again with hardware encoding off.
// The guard -G must be repeated for the input files.
FfmpegArgs join(const std::vector<JoinClip>& clips, const json& options)
{
    return join_args(clips, settle_join(parse_video_plan(options), clips, false), kOutput, {"-G"});
}

// at() throws when the option is missing, so a list without a filter graph fails the test instead
// of reading past its end.
std::string graph_of(const FfmpegArgs& args)
{
    return args.at(position(args, "-filter_complex") + 1);
}

TEST(JoinArgs, ClipsAreFittedIntoTheFirstPictureWithSoundForEach)
{
    // The odd size of the first clip shows the rounding to 1920x1080, and the second clip brings a
    // smaller picture, another rate and no sound.
    const std::vector<JoinClip> clips{{"/in/a.mp4", media(picture(1921, 1081, 30), true, 10)},
                                      {"/in/b.mp4", media(picture(640, 480, 25), false, 4)}};
    // concat needs the same size, pixel shape and format from all clips. The picture is scaled to
    // fit inside the target without distortion, then padded evenly on both sides.
    const std::string fit = "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,"
                            "setsar=1,fps=30,format=yuv420p";
    const std::string audio = "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
    // Clip b has no sound, so silence of its length, 4 s, is added as input 2, and its sound label
    // is [2:a:0] and not [1:a:0]. The guard stands before the two files but not before the
    // generated silence. concat takes its streams clip by clip, picture before sound. The bitrate
    // follows the joined picture: 1920 x 1080 x 30 x 0.07 = 4,354,560, rounded to 4355k.
    const FfmpegArgs args = join(clips, {{"format", "mp4"}, {"merge", true}});
    EXPECT_EQ(args, (FfmpegArgs{"-hide_banner",
                                "-nostdin",
                                "-y",
                                "-G",
                                "-i",
                                "/in/a.mp4",
                                "-G",
                                "-i",
                                "/in/b.mp4",
                                "-f",
                                "lavfi",
                                "-t",
                                "4.000",
                                "-i",
                                "anullsrc=r=48000:cl=stereo",
                                "-filter_complex",
                                "[0:v:0]" + fit + "[v0];[0:a:0]" + audio + "[a0];[1:v:0]" + fit + "[v1];[2:a:0]" +
                                    audio + "[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[cv][ca];[cv]" + kEven + "[vout]",
                                "-map",
                                "[vout]",
                                "-map",
                                "[ca]",
                                "-c:v",
                                "libx264",
                                "-pix_fmt",
                                "yuv420p",
                                "-b:v",
                                "4355k",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "192k",
                                "-movflags",
                                "+faststart",
                                "-sn",
                                "-dn",
                                "-f",
                                "mp4",
                                "-progress",
                                "pipe:1",
                                "-nostats",
                                kOutput.string()}));
    EXPECT_EQ(join_duration(clips), 14);
}

TEST(JoinArgs, PictureSizeAndRateComeFromTheFirstVideo)
{
    // Rates are held between 1 and 60, and an unknown one becomes 30; 29.97 passes unchanged.
    // Sides are rounded down to even but never below 2, so 1x3 becomes 2x2.
    const struct {
        VideoStreamInfo first;
        std::uint32_t width, height;
        double fps;
    } cases[] = {
        {picture(1921, 1081, 120), 1920, 1080, 60},
        {picture(1, 3, 0.5), 2, 2, 1},
        {picture(640, 480, std::nullopt), 640, 480, 30},
        {picture(1280, 720, 29.97), 1280, 720, 29.97},
    };
    for (const auto& c : cases) {
        // The sound-only clip in front must be skipped, and the smaller clip behind must have no
        // influence.
        const JoinPicture target = join_picture({{"/in/audio.mp3", media(std::nullopt, true)},
                                                 {"/in/a.mp4", media(c.first, true)},
                                                 {"/in/b.mp4", media(picture(320, 200), true)}});
        EXPECT_EQ(target.width, c.width);
        EXPECT_EQ(target.height, c.height);
        EXPECT_EQ(target.fps, c.fps);
    }
    // With no picture in any clip there is still a usable size, so callers need not handle an
    // empty result.
    const JoinPicture none = join_picture({{"/in/a.mp3", media(std::nullopt, true)}});
    EXPECT_EQ(none.width, 1280U);
    EXPECT_EQ(none.height, 720U);
}

TEST(JoinArgs, SoundRemovedNormalisedOrJoinedAlone)
{
    // The second clip has neither sound nor a known length, so silence has to be made for it
    // without knowing how much.
    const std::vector<JoinClip> clips{{"/in/a.mp4", media(picture(640, 480), true, 10)},
                                      {"/in/b.mp4", media(picture(640, 480), false, std::nullopt)}};
    const FfmpegArgs removed = join(clips, {{"format", "mp4"}, {"merge", true}, {"removeAudio", true}});
    // Without sound, concat is told a=0 and gets only picture labels; a sound label left in would
    // not match its count of inputs.
    EXPECT_NE(graph_of(removed).find("[v0][v1]concat=n=2:v=1:a=0[cv];[cv]"), std::string::npos) << graph_of(removed);
    // No silence is generated either, since nothing would use it.
    EXPECT_FALSE(has_run(removed, {"lavfi"}));
    EXPECT_FALSE(has_run(removed, {"-map", "[ca]"}));
    EXPECT_TRUE(has_run(removed, {"-an"}));

    const FfmpegArgs normalised = join(clips, {{"format", "mkv"}, {"merge", true}, {"normalize", true}});
    EXPECT_TRUE(has_run(normalised, {"-f", "lavfi", "-t", "1.000", "-i"})) << "a clip of unknown length";
    // The loudness filter comes after concat, by way of the label [cr], so the joined sound is
    // levelled as a whole and not clip by clip.
    EXPECT_NE(graph_of(normalised).find("concat=n=2:v=1:a=1[cv][cr];[cr]" + kLoudness + "[ca];[cv]"), std::string::npos)
        << graph_of(normalised);
    EXPECT_TRUE(has_run(normalised, {"-c:a", "aac", "-b:a", "192k", "-ar", "48000"})) << "the joined rate";
    // One clip of unknown length makes the total unknown; a partial sum of 10 would make progress
    // run past its end.
    EXPECT_EQ(join_duration(clips), std::nullopt);

    // For an MP3 the picture of the second clip is ignored, so a song and a video can be joined.
    const std::vector<JoinClip> songs{{"/in/a.mp3", media(std::nullopt, true, 3)},
                                      {"/in/b.mp4", media(picture(640, 480), true, 4)}};
    const FfmpegArgs audio = join(songs, {{"format", "mp3"}, {"merge", true}});
    const std::string graph = graph_of(audio);
    EXPECT_EQ(graph, "[0:a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo[a0];[1:a:0]aresample="
                     "48000,aformat=sample_fmts=fltp:channel_layouts=stereo[a1];[a0][a1]concat=n=2:v=0:a=1[ca]");
    // Passing the graph itself into the run ties it to the mapped label [ca] that it produces.
    EXPECT_TRUE(has_run(audio, {"-filter_complex", graph, "-map", "[ca]", "-vn", "-c:a", "libmp3lame", "-b:a", "192k",
                                "-sn", "-dn", "-f", "mp3"}));
}

TEST(JoinArgs, GifJoinsPicturesOnly)
{
    const std::vector<JoinClip> clips{{"/in/a.mp4", media(picture(640, 480, 30), true, 2)},
                                      {"/in/b.mp4", media(picture(640, 480, 30), false, 2)}};
    const FfmpegArgs args = join(clips, {{"format", "gif"}, {"merge", true}});
    // The first clip has sound, yet concat is told a=0 because GIF carries none. The rate drops
    // from 30 to 15 after the join.
    EXPECT_NE(graph_of(args).find("concat=n=2:v=1:a=0[cv];[cv]fps=15,split"), std::string::npos) << graph_of(args);
    // -loop 0 makes the GIF repeat without end.
    EXPECT_TRUE(has_run(args, {"-map", "[vout]", "-loop", "0", "-an", "-sn", "-dn", "-f", "gif"}));
}

TEST(TrimByCopy, TheCopysListingIsReadOnTheInputsClockAndItsFirstPacketTellsTheStart)
{
    MediaInfo late = kTalk;
    late.start_time = 0.021;
    // Times in the copy's listing count from the start of the trim. The negative decoding time
    // comes from reordering, and the last packet has no showing time, which must stay missing and
    // not become a number.
    const std::vector<VideoPacket> listed{{0.0, -2 / 30.0, true}, {0.1, 0.0, false}, {std::nullopt, 1 / 30.0, false}};
    // Both the trim's start and the file's start time are added: 0.0 + 4 + 0.021 = 4.021.
    const std::vector<VideoPacket> moved = copied_packets_on_input_clock(listed, trim_of(4, 14), late);
    ASSERT_EQ(moved.size(), 3U);
    EXPECT_DOUBLE_EQ(*moved[0].pts, 4.021);
    EXPECT_DOUBLE_EQ(*moved[0].dts, 4.021 - 2 / 30.0);
    EXPECT_TRUE(moved[0].key);
    EXPECT_DOUBLE_EQ(*moved[1].pts, 4.121);
    EXPECT_FALSE(moved[2].pts.has_value());
    // Only the file's start time is added here: 0.1 + 0.021 = 0.121.
    EXPECT_DOUBLE_EQ(*copied_packets_on_input_clock(listed, trim_of(std::nullopt, 14), late)[1].pts, 0.121)
        << "without a start the copy's clock starts at the file's";

    // A trim without a start begins where the file does, so the answer is known before any packet
    // is listed.
    EXPECT_EQ(copy_start_is_exact(trim_of(std::nullopt, 14), late, {}), true);
    EXPECT_EQ(copy_start_is_exact(trim_of(4, 14), late, {}), std::nullopt) << "nothing listed yet";
    // The first packet, at 4.021, is a key frame exactly at the start. In the next check the first
    // packet lands at 0.7 + 3.3 + 0.021 = 4.021 while the start is 3.321, 0.7 s too late for an
    // exact cut.
    EXPECT_EQ(copy_start_is_exact(trim_of(4, 14), late, moved), true);
    // A start between key frames: the copy begins at the next key frame, 4 s on the file's clock.
    EXPECT_EQ(copy_start_is_exact(trim_of(3.3, 14), late,
                                  copied_packets_on_input_clock({{0.7, 0.7 - 2 / 30.0, true}}, trim_of(3.3, 14), late)),
              false);
}

} // namespace
} // namespace ruvo
