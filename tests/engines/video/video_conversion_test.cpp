#include "engines/video/video_conversion.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/programs/h264_detect.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

MediaInfo media(bool picture, bool sound)
{
    MediaInfo info;
    info.duration = 30;
    info.container = "mov,mp4,m4a,3gp,3g2,mj2";
    if (picture) info.video = VideoStreamInfo{"h264", 1280, 720, 30};
    if (sound) info.audio = AudioStreamInfo{"aac", 2, 48000};
    return info;
}

const MediaInfo kTalk = media(true, true);
const MediaInfo kMute = media(true, false);
const json kTrim{{"start", 2}, {"end", 9}};

// As if this computer's graphics card had an NVENC encoder.
class SettleConversion : public ::testing::Test
{
  protected:
    void SetUp() override { reset_h264_encoder(H264Encoder::Nvenc); }
    void TearDown() override { reset_h264_encoder(); }
};

TEST_F(SettleConversion, SoundIsKeptOnlyWhereTheInputHasItAndTheFormatCarriesIt)
{
    const struct {
        json options;
        const MediaInfo& probe;
        bool sound;
        bool levels_loudness;
    } cases[] = {
        {{{"format", "mp4"}}, kTalk, true, false},
        {{{"format", "mp4"}, {"normalize", true}}, kTalk, true, true},
        {{{"format", "mp4"}, {"normalize", true}}, kMute, false, false},
        {{{"format", "mp4"}, {"normalize", true}, {"removeAudio", true}}, kTalk, false, false},
        {{{"format", "gif"}}, kTalk, false, false},
        {{{"format", "mp3"}, {"normalize", true}}, media(false, true), true, true},
    };
    for (const auto& c : cases) {
        const VideoConversion conversion = settle_conversion(parse_video_plan(c.options), c.probe, false);
        EXPECT_EQ(conversion.sound, c.sound) << c.options;
        EXPECT_EQ(conversion.levels_loudness, c.levels_loudness) << c.options;
    }
}

TEST_F(SettleConversion, AGraphicsCardEncoderIsChosenOnlyForAnEncodedH264Picture)
{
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
        const VideoConversion conversion = settle_conversion(parse_video_plan(c.options), kTalk, c.hardware_encoding);
        EXPECT_EQ(conversion.copies, c.copies) << c.options;
        EXPECT_EQ(conversion.encoder, c.encoder) << c.options;
    }
}

TEST_F(SettleConversion, ACopyThatDidNotCutExactlyIsEncodedWithTheEncoderTheJobWouldChoose)
{
    const VideoConversion copy = settle_conversion(parse_video_plan({{"format", "mp4"}, {"trim", kTrim}}), kTalk, true);
    ASSERT_TRUE(copy.copies);
    const VideoConversion encoded = encode_instead(copy, true);
    EXPECT_FALSE(encoded.copies);
    EXPECT_EQ(encoded.encoder, H264Encoder::Nvenc);
    EXPECT_TRUE(encoded.sound);
    EXPECT_EQ(encoded.duration, 7);
    EXPECT_EQ(encode_instead(copy, false).encoder, H264Encoder::Software);
}

TEST_F(SettleConversion, AJoinIsEncodedWithSoundWhenAnyClipHasIt)
{
    const std::vector<JoinClip> mixed{{"/in/a.mp4", kMute}, {"/in/b.mp4", kTalk}};
    const std::vector<JoinClip> silent{{"/in/a.mp4", kMute}, {"/in/b.mp4", kMute}};
    const VideoPlan mp4 = parse_video_plan({{"format", "mp4"}, {"merge", true}, {"normalize", true}});
    const VideoConversion joined = settle_join(mp4, mixed, true);
    EXPECT_FALSE(joined.copies);
    EXPECT_TRUE(joined.sound);
    EXPECT_TRUE(joined.levels_loudness);
    EXPECT_EQ(joined.duration, 60);
    EXPECT_EQ(joined.encoder, H264Encoder::Nvenc);
    EXPECT_FALSE(settle_join(mp4, silent, true).sound);
    EXPECT_FALSE(
        settle_join(parse_video_plan({{"format", "mp4"}, {"merge", true}, {"removeAudio", true}}), mixed, true).sound);
}

} // namespace
} // namespace ruvo
