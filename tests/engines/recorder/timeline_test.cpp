/*
 * Covers the pieces of a recording's timeline: the peaks drawn from raw sound, the FFmpeg
 * arguments for the thumbnails, the refusal of oversized pictures and the JSON form. Peaks come
 * from signed 16-bit samples and always fill 600 buckets, whatever the length of the sound. Only
 * the refusal test needs a real media file, which it makes in a scratch folder.
 */
#include "engines/recorder/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

std::string samples(const std::vector<std::int16_t>& values)
{
    std::string bytes;
    for (const std::int16_t value : values) {
        // Going through the unsigned type keeps the sign out of the shift: -32768 becomes 0x8000,
        // stored low byte first as 00 80.
        const auto bits = static_cast<std::uint16_t>(value);
        bytes += static_cast<char>(bits & 0xFF);
        bytes += static_cast<char>(bits >> 8);
    }
    return bytes;
}

TEST(AudioPeaks, SilenceNothingAndFullScale)
{
    EXPECT_EQ(audio_peaks(""), std::vector<float>(600, 0.0F));
    EXPECT_EQ(audio_peaks("\x01"), std::vector<float>(600, 0.0F)) << "a trailing odd byte is no sample";
    EXPECT_EQ(audio_peaks(samples(std::vector<std::int16_t>(1200, 0))), std::vector<float>(600, 0.0F));
    // The most negative sample has no positive twin in 16 bits; its magnitude 32768 divided by
    // 32768 gives exactly 1.
    const std::vector<float> loud = audio_peaks(samples({-32768}));
    EXPECT_EQ(loud, std::vector<float>(600, 1.0F)) << "one sample feeds every bucket";
}

TEST(AudioPeaks, BucketsSplitTheSamplesEvenly)
{
    // 300 samples: each feeds two neighbouring buckets.
    std::vector<std::int16_t> ramp(300);
    // The largest value is 299 * 100 = 29900, which still fits a signed 16-bit sample.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(i * 100);
    const std::vector<float> short_peaks = audio_peaks(samples(ramp));
    ASSERT_EQ(short_peaks.size(), 600U);
    // Buckets 6 and 7 both show sample 3, which is 300 / 32768.
    for (std::size_t i = 0; i < 600; ++i)
        EXPECT_EQ(short_peaks[i], static_cast<float>((i / 2) * 100 / 32768.0)) << i;

    // 1800 samples: three to a bucket, the loudest magnitude of each wins.
    std::vector<std::int16_t> long_run(1800, 0);
    // Sample 4 falls in bucket 4 / 3 = 1, and its magnitude counts although it is negative: 16384
    // / 32768 = 0.5.
    long_run[4] = -16384;  // bucket 1
    long_run[1799] = 8192; // bucket 599
    const std::vector<float> long_peaks = audio_peaks(samples(long_run));
    EXPECT_EQ(long_peaks[0], 0);
    EXPECT_EQ(long_peaks[1], 0.5F);
    EXPECT_EQ(long_peaks[2], 0);
    EXPECT_EQ(long_peaks[599], 0.25F);
}

TEST(TimelineThumbnails, EvenRateOverTheWholeLength)
{
    // The rate spreads 24 pictures over the length: 24 / 10 = 2.4 a second.
    EXPECT_EQ(
        timeline_thumbnails("/v/rec.mp4", 10, "/work"),
        (std::vector<std::string>{"-hide_banner", "-nostdin", "-v", "error", "-i", "/v/rec.mp4", "-vf",
                                  "fps=2.400000,scale=160:-2", "-frames:v", "24", "-q:v", "5", "/work/t%03d.jpg"}));
    // A length of zero must not divide by zero; 240 a second is what 24 pictures over a tenth of a
    // second give.
    EXPECT_EQ(timeline_thumbnails("/v/rec.mp4", 0, "/work").at(7), "fps=240.000000,scale=160:-2");
    // The "./" keeps FFmpeg from taking a name with a leading dash for an option.
    EXPECT_EQ(timeline_thumbnails("-odd.mp4", 7, "/work").at(5), "./-odd.mp4");
}

TEST(BuildTimeline, AnImportWhosePictureIsTooLargeIsRefusedBeforeItIsDecoded)
{
    const testing::ScratchDir folder;
    // Only the side limit is broken: 8200 by 100 is 820,000 pixels, far below 40 megapixels.
    const auto wide = testing::make_picture_clip(folder.path() / "wide.mkv", 8200, 100);
    bool admitted = false;
    EXPECT_EQ(
        testing::error_text([&] { build_timeline(wide, [&](const std::filesystem::path&) { admitted = true; }, {}); }),
        "Unsupported or damaged file: this video's picture is too large (8200\xC3\x97"
        "100); the app handles up to 8192 pixels a side and 40 megapixels");
    EXPECT_FALSE(admitted);
}

TEST(TimelineJson, FieldsInOrderAndPeaksInTheirShortestForm)
{
    // As a double 0.3F would print as 0.30000001192092896, so the peaks have to be shortened as
    // floats.
    const Timeline timeline{10.5, 320, 240, true, {"data:image/jpeg;base64,AA=="}, {0.3F, 1.0F}};
    EXPECT_EQ(timeline_json(timeline).dump(), "{\"duration\":10.5,\"width\":320,\"height\":240,\"hasAudio\":true,"
                                              "\"thumbnails\":[\"data:image/jpeg;base64,AA==\"],\"peaks\":[0.3,1.0]}");
}

} // namespace
} // namespace ruvo
