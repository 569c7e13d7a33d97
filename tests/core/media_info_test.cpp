#include "core/media_info.h"

#include <gtest/gtest.h>

#include <limits>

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

    MediaInfo audio_only;
    audio_only.audio = AudioStreamInfo{};
    EXPECT_EQ(media_info_json(audio_only).dump(), R"({"duration":null,"size":null,"container":"?","video":null,)"
                                                  R"("audio":{"codec":"?","channels":0,"sampleRate":0}})");
}

TEST(MediaInfoJson, NumbersThatAreNotFiniteBecomeNull)
{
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
