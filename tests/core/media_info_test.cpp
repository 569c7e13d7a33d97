/*
 * Checks the JSON written for a media file's details and the limit on picture size. Missing parts
 * become null or placeholder values, so the same keys appear whatever is known. The size check
 * looks only at the video stream and throws when a side or the pixel count is too large.
 */
#include "core/media_info.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/error_text.h"

namespace ruvo
{
namespace
{

TEST(MediaInfoJson, WritesTheKeysInOrderWithNullsForWhatIsMissing)
{
    MediaInfo full;
    full.duration = 12.5;
    full.size = 1048576;
    full.container = "matroska,webm";
    full.video = VideoStreamInfo{"vp9", 1920, 1080, 25.0};
    full.audio = AudioStreamInfo{"opus", 2, 48000};
    EXPECT_EQ(media_info_json(full).dump(), R"({"duration":12.5,"size":1048576,"container":"matroska,webm",)"
                                            R"("video":{"codec":"vp9","width":1920,"height":1080,"fps":25.0},)"
                                            R"("audio":{"codec":"opus","channels":2,"sampleRate":48000}})");

    // A stream that is present but has no details set shows its defaults, "?" and 0, whereas an
    // absent stream is null.
    MediaInfo audio_only;
    audio_only.audio = AudioStreamInfo{};
    EXPECT_EQ(media_info_json(audio_only).dump(), R"({"duration":null,"size":null,"container":"?","video":null,)"
                                                  R"("audio":{"codec":"?","channels":0,"sampleRate":0}})");
}

TEST(OversizedPicture, ASideOver8192OrMoreThan40MegapixelsIsRefused)
{
    const std::string refusal = "Unsupported or damaged file: this video's picture is too large (";
    const std::string limits = "); the app handles up to 8192 pixels a side and 40 megapixels";
    // The multiplication sign is given as the bytes C3 97, in a literal of its own: digits right
    // after \x97 would be read as part of the hex escape. The rows test both limits apart: 6401 x
    // 6250 = 40,006,250 pixels is too many although each side is allowed, and 8193 x 100 is a
    // small picture with one side too long.
    const struct {
        std::uint32_t width, height;
        std::string error;
    } cases[] = {
        {8192, 4882, ""}, // 39.99 megapixels
        {6400, 6250, ""}, // 40 megapixels exactly
        {0, 0, ""},       // a size FFprobe did not tell
        {6401, 6250,
         refusal +
             "6401\xC3\x97"
             "6250" +
             limits},
        {8193, 100,
         refusal +
             "8193\xC3\x97"
             "100" +
             limits},
        {100, 8193,
         refusal +
             "100\xC3\x97"
             "8193" +
             limits},
        {7000, 6000,
         refusal +
             "7000\xC3\x97"
             "6000" +
             limits},
        {4294967295U, 4294967295U,
         refusal +
             "4294967295\xC3\x97"
             "4294967295" +
             limits},
    };
    for (const auto& c : cases) {
        MediaInfo info;
        info.video = VideoStreamInfo{"h264", c.width, c.height, 25.0};
        // An empty text means that nothing was thrown, which is what the accepted sizes expect.
        EXPECT_EQ(testing::error_text([&] { refuse_oversized_picture(info); }), c.error);
    }
    // Without a video stream there is no picture to measure, so sound files pass.
    MediaInfo sound_only;
    sound_only.audio = AudioStreamInfo{};
    EXPECT_EQ(testing::error_text([&] { refuse_oversized_picture(sound_only); }), "");
}

TEST(MediaInfoJson, NumbersThatAreNotFiniteBecomeNull)
{
    // JSON has no way to write infinity or NaN. The test looks at the values themselves, because
    // dump() would print null for such a number anyway and hide the difference.
    for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        MediaInfo info;
        info.duration = bad;
        info.video = VideoStreamInfo{"h264", 2, 2, bad};
        const nlohmann::ordered_json json = media_info_json(info);
        EXPECT_TRUE(json["duration"].is_null());
        EXPECT_TRUE(json["video"]["fps"].is_null());
    }
}

} // namespace
} // namespace ruvo
