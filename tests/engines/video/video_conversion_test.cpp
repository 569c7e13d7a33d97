/*
 * Checks how a parsed plan and a probe result are settled into a conversion: whether streams are
 * copied or encoded, whether sound stays, which H.264 encoder is used and how much room is kept
 * for the index. The settling functions are called directly, without building FFmpeg arguments.
 * The detected graphics card encoder is state shared beyond a single test, so the fixture sets it
 * before and resets it after each one. Copies, their replacement by an encode, copies started
 * before the probe and joins are covered in turn.
 */
#include "engines/video/video_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "engines/programs/h264_detect.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// Leaving out one stream gives the two cases that matter here: a silent video and sound alone. The
// length is 30 s.
MediaInfo probed(bool picture, bool sound)
{
    MediaInfo info;
    info.duration = 30;
    info.container = "mov,mp4,m4a,3gp,3g2,mj2";
    if (picture) info.video = VideoStreamInfo{"h264", 1280, 720, 30};
    if (sound) info.audio = AudioStreamInfo{"aac", 2, 48000};
    return info;
}

const MediaInfo kWithSound = probed(true, true);
const MediaInfo kWithoutSound = probed(true, false);
// Lasts 9 - 2 = 7 s, the length the checks on duration and index room rely on.
const json kTrim{{"start", 2}, {"end", 9}};

// As if this computer's graphics card had an NVENC encoder.
class SettleConversion : public ::testing::Test
{
  protected:
    // Fixing the encoder keeps the results the same on computers with and without such a card.
    void SetUp() override { reset_h264_encoder(H264Encoder::Nvenc); }
    // Resetting without an argument drops the forced encoder, so tests that run later do not
    // inherit it.
    void TearDown() override { reset_h264_encoder(); }
};

TEST_F(SettleConversion, SoundIsKeptOnlyWhereTheInputHasItAndTheFormatCarriesIt)
{
    // Loudness is levelled only when asked for and when sound remains, so the two flags are
    // checked together. The sound-only probe made in the table lives as long as the array that
    // refers to it.
    const struct {
        json options;
        const MediaInfo& probe;
        bool sound;
        bool levels_loudness;
    } cases[] = {
        {{{"format", "mp4"}}, kWithSound, true, false},
        {{{"format", "mp4"}, {"normalize", true}}, kWithSound, true, true},
        {{{"format", "mp4"}, {"normalize", true}}, kWithoutSound, false, false},
        {{{"format", "mp4"}, {"normalize", true}, {"removeAudio", true}}, kWithSound, false, false},
        {{{"format", "gif"}}, kWithSound, false, false},
        {{{"format", "mp3"}, {"normalize", true}}, probed(false, true), true, true},
    };
    for (const auto& c : cases) {
        const VideoConversion conversion = settle_conversion(parse_video_plan(c.options), c.probe, false);
        EXPECT_EQ(conversion.sound, c.sound) << c.options;
        EXPECT_EQ(conversion.levels_loudness, c.levels_loudness) << c.options;
    }
}

TEST_F(SettleConversion, AGraphicsCardEncoderIsChosenOnlyForAnEncodedH264Picture)
{
    // Nvenc is set for all cases, so Software here comes from the settling and not from a missing
    // card. It results when hardware is switched off, when the codec is not H.264, when there is
    // no picture to encode, and for a copy.
    const struct {
        json options;
        bool hardware_encoding;
        bool copies;
        H264Encoder encoder;
    } cases[] = {
        {{{"format", "mp4"}}, true, false, H264Encoder::Nvenc},
        {{{"format", "mp4"}}, false, false, H264Encoder::Software},
        {{{"format", "mp4"}, {"codec", "av1"}}, true, false, H264Encoder::Software},
        {{{"format", "webm"}}, true, false, H264Encoder::Software},
        {{{"format", "m4a"}}, true, false, H264Encoder::Software},
        // A copy encodes nothing.
        {{{"format", "mp4"}, {"trim", kTrim}}, true, true, H264Encoder::Software},
    };
    for (const auto& c : cases) {
        const VideoConversion conversion =
            settle_conversion(parse_video_plan(c.options), kWithSound, c.hardware_encoding);
        EXPECT_EQ(conversion.copies, c.copies) << c.options;
        EXPECT_EQ(conversion.encoder, c.encoder) << c.options;
    }
}

TEST_F(SettleConversion, ACopyThatDidNotCutExactlyIsEncodedWithTheEncoderTheJobWouldChoose)
{
    const VideoConversion copy =
        settle_conversion(parse_video_plan({{"format", "mp4"}, {"trim", kTrim}}), kWithSound, true);
    // The checks below describe turning a copy into an encode, so they mean nothing unless this is
    // one.
    ASSERT_TRUE(copy.copies);
    // Only the settled copy and the hardware setting are passed in, so sound and duration have to
    // be carried over from the copy: the length stays 9 - 2 = 7.
    const VideoConversion encoded = encode_instead(copy, true);
    EXPECT_FALSE(encoded.copies);
    EXPECT_EQ(encoded.encoder, H264Encoder::Nvenc);
    EXPECT_TRUE(encoded.sound);
    EXPECT_EQ(encoded.duration, 7);
    EXPECT_EQ(encode_instead(copy, false).encoder, H264Encoder::Software);
}

TEST_F(SettleConversion, OnlyACopiedMp4OrMovOfKnownRatesKeepsRoomForItsIndex)
{
    // Only the frame rate is removed; the streams can still be copied, but the number of picture
    // packets is no longer known.
    MediaInfo no_rate = kWithSound;
    no_rate.video->fps.reset();
    const json to_end{{"start", 2}};
    // Room needs a copy, a format of the MP4 family and a known rate. A trim without an end also
    // qualifies, as the probe gives the length: 30 - 2 = 28 s. Asking for 25 frames a second
    // forces an encode, which keeps none.
    const struct {
        const char* name;
        json options;
        const MediaInfo& probe;
        bool room;
    } cases[] = {
        {"copied MP4", {{"format", "mp4"}, {"trim", kTrim}}, kWithSound, true},
        {"copied MOV", {{"format", "mov"}, {"trim", kTrim}}, kWithSound, true},
        {"copied to the end", {{"format", "mp4"}, {"trim", to_end}}, kWithSound, true},
        {"copied without sound", {{"format", "mp4"}, {"trim", kTrim}}, kWithoutSound, true},
        {"copied Matroska: no index to place", {{"format", "mkv"}, {"trim", kTrim}}, kWithSound, false},
        {"encoded", {{"format", "mp4"}, {"trim", kTrim}, {"fps", 25}}, kWithSound, false},
        {"frame rate unknown", {{"format", "mp4"}, {"trim", kTrim}}, no_rate, false},
    };
    for (const auto& c : cases) {
        const VideoConversion conversion = settle_conversion(parse_video_plan(c.options), c.probe, false);
        EXPECT_EQ(conversion.index_room.has_value(), c.room) << c.name;
    }
    // Turning the copy into an encode must drop the room, since it was worked out for the copied
    // packets.
    EXPECT_FALSE(
        encode_instead(settle_conversion(parse_video_plan(cases[0].options), kWithSound, false), false).index_room);
}

TEST_F(SettleConversion, TheIndexRoomHoldsEveryPacketOfTheCopyAtFfmpegsLargestEntries)
{
    // What FFmpeg writes for a packet, at most (size, duration, offset, key frame, chunk
    // offset and its table entry).
    constexpr double kLargestEntry = 44;
    // An AAC packet holds 1024 samples, so 48000 Hz makes 46.875 packets a second. Over 7 s that
    // is 7 x 76.875, about 538 packets, and at 44 bytes each about 23.7 kB.
    const double packets = 7 * (30 + 48000.0 / 1024);
    const std::optional<std::uint64_t> room = copied_index_room(kWithSound, 7, true);
    ASSERT_TRUE(room);
    EXPECT_GE(static_cast<double>(*room), packets * kLargestEntry);
    EXPECT_LT(*room, std::uint64_t{1} << 20) << "a small share of a 7 s clip";
    // Without sound there are fewer packets to describe, so less room is kept.
    EXPECT_LT(*copied_index_room(kWithSound, 7, false), *room);
    // A day at 240 frames a second: written twice rather than given megabytes of room.
    MediaInfo fast = kWithSound;
    // That is 240 x 86400 = 20,736,000 picture packets, about 912 MB at 44 bytes each, so no room
    // is given.
    fast.video->fps = 240;
    EXPECT_FALSE(copied_index_room(fast, 86400, true));
}

TEST_F(SettleConversion, ACopyStartedBeforeTheProbeKeepsRoomWhenTheTrimHasAnEnd)
{
    // No probe result is passed in, so the length can come only from the trim: 9 - 2 = 7 s is
    // known, while a trim from 2 to the end of the file is not. Matroska gets no room in either
    // case.
    EXPECT_TRUE(settle_copy_before_probe(parse_video_plan({{"format", "mp4"}, {"trim", kTrim}})).index_room);
    EXPECT_FALSE(settle_copy_before_probe(parse_video_plan({{"format", "mp4"}, {"trim", {{"start", 2}}}})).index_room);
    EXPECT_FALSE(settle_copy_before_probe(parse_video_plan({{"format", "mkv"}, {"trim", kTrim}})).index_room);
}

TEST_F(SettleConversion, AJoinIsEncodedWithSoundWhenAnyClipHasIt)
{
    // The first clip is silent in both lists, so the sound found in the mixed one comes from a
    // later clip.
    const std::vector<JoinClip> mixed{{"/in/a.mp4", kWithoutSound}, {"/in/b.mp4", kWithSound}};
    const std::vector<JoinClip> silent{{"/in/a.mp4", kWithoutSound}, {"/in/b.mp4", kWithoutSound}};
    const VideoPlan mp4 = parse_video_plan({{"format", "mp4"}, {"merge", true}, {"normalize", true}});
    const VideoConversion joined = settle_join(mp4, mixed, true);
    // Both clips are H.264, yet a join is not settled as a copy.
    EXPECT_FALSE(joined.copies);
    EXPECT_TRUE(joined.sound);
    EXPECT_TRUE(joined.levels_loudness);
    // The lengths of the clips are added: 30 + 30.
    EXPECT_EQ(joined.duration, 60);
    EXPECT_EQ(joined.encoder, H264Encoder::Nvenc);
    // With no sound in any clip there is none in the join, even though normalising was asked for.
    EXPECT_FALSE(settle_join(mp4, silent, true).sound);
    EXPECT_FALSE(
        settle_join(parse_video_plan({{"format", "mp4"}, {"merge", true}, {"removeAudio", true}}), mixed, true).sound);
}

} // namespace
} // namespace ruvo
