// The columns of the format rows that the page restates to shape its forms (which
// formats are sound only, which take a sound bitrate or AV1, which keep EXIF), compared
// with tests/fixtures/format_rows.json, which the page's own tests compare with its rows:
// a column changed on one side only fails here or there.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engines/image/image_formats.h"
#include "engines/video/video_formats.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

json stored_rows(const char* set)
{
    const auto file = std::filesystem::path(RUVO_TEST_FIXTURES_DIR) / "format_rows.json";
    return json::parse(read_text_file(file)).at(set);
}

TEST(FormatRows, VideoColumnsAreThePagesOwn)
{
    json rows = json::array();
    for (const VideoFormatRow& row : kVideoFormats) {
        // A lossless sound encoder takes no bitrate, and a format without sound has none.
        const bool audio_bitrate = row.carries_sound() && row.audio->rate_control != AudioRateControl::None;
        rows.push_back(
            {{"name", row.name}, {"audioOnly", row.audio_only()}, {"audioBitrate", audio_bitrate}, {"av1", row.av1}});
    }
    EXPECT_EQ(rows.dump(2), stored_rows("video").dump(2));
}

TEST(FormatRows, ImageColumnsAreThePagesOwn)
{
    json rows = json::array();
    for (std::size_t index = 0; index < image_format_names().size(); ++index) {
        const ImageFormatRow& row = image_format_row(static_cast<ImageFormat>(index));
        rows.push_back({{"name", row.name}, {"keepsExif", row.keeps_exif}});
    }
    EXPECT_EQ(rows.dump(2), stored_rows("image").dump(2));
}

} // namespace
} // namespace ruvo
