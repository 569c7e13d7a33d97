#include "app/job_engines/picture_peak.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ruvo
{
namespace
{

// The peak of each case worked out by hand, step by step (decoded pictures at four
// channels): the largest sum held at one moment.
TEST(PicturePeak, CountsEveryCopyThePipelineMakesForTheOutput)
{
    using nlohmann::json;
    const struct {
        const char* what;
        DeclaredSize size;
        json options;
        std::uint64_t peak;
    } cases[] = {
        // 1568 MB decoded; 784 MB 8-bit copy beside it (2352); the 8-bit picture and the
        // WebP encoder's 10 bytes a pixel (784 + 1960).
        {"16-bit 14000² to WebP", {14000, 14000, 2}, {{"format", "webp"}}, 2'744'000'000},
        // PNG keeps the 16 bits: no copy; the encoder's 3 bytes a pixel for each byte of a
        // sample beside the picture (1568 + 1176): its output of pictures that do not
        // compress grows as large as their samples.
        {"16-bit 14000² to PNG", {14000, 14000, 2}, {{"format", "png"}}, 2'744'000'000},
        {"8-bit 14000² to PNG", {14000, 14000, 1}, {{"format", "png"}}, 1'372'000'000},
        // The picture, the resampler's 7000 × 14000 half-done one and the 7000² result, all 16-bit.
        {"16-bit 14000² to PNG, at most 7000 wide",
         {14000, 14000, 2},
         {{"format", "png"}, {"resize", {{"mode", "max"}, {"width", 7000}}}},
         2'744'000'000},
        // 48 MB turned beside itself (96), then the JPEG encoder's 6 bytes a pixel (48 + 72).
        {"8-bit 4000 × 3000 turned to JPEG", {4000, 3000, 1}, {{"format", "jpg"}, {"rotate", 90}}, 120'000'000},
        // 80 MB and the AV1 encoder's 20 bytes a pixel.
        {"8-bit 5000 × 4000 to AVIF", {5000, 4000, 1}, {{"format", "avif"}}, 480'000'000},
        // 4 MB, the networks' two 4 MB copies and the 16 MB result (28); then 16 + 12 to encode.
        {"8-bit 1000² upscaled twice to PNG", {1000, 1000, 1}, {{"format", "png"}, {"upscale", 2}}, 28'000'000},
        // 32 MB, the half-done 2000 × 2000 (16) and the 2000 × 1000 scaled picture (8);
        // the 1000² cut from it and the encoder come to less.
        {"8-bit 4000 × 2000 covering 1000²",
         {4000, 2000, 1},
         {{"format", "jpg"}, {"resize", {{"mode", "exact"}, {"width", 1000}, {"height", 1000}, {"fit", "cover"}}}},
         56'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_work_peak_bytes(c.size, parse_image_options(c.options)), c.peak) << c.what;
}

// A logo mark holds its decoded logo and the scaled mark beside the picture it is drawn on.
TEST(PicturePeak, CountsTheLogoOfAWatermark)
{
    const ImageOptions options = parse_image_options(
        {{"format", "png"}, {"watermark", {{"kind", "image"}, {"path", "/logo.png"}, {"size", 20}}}});
    // The 100² picture (40 kB) and the 14000² 16-bit logo (1568 MB), the resampler's
    // half-done 20 × 14000 logo (2.24 MB) and the 20² mark (3.2 kB).
    EXPECT_EQ(picture_work_peak_bytes({100, 100, 1}, options, DeclaredSize{14000, 14000, 2}),
              40'000 + 1'568'000'000 + 2'240'000 + 3'200);
    // Without a logo size nothing is known of it.
    EXPECT_EQ(picture_work_peak_bytes({100, 100, 1}, options), 80'000U);
}

// A header that declares absurd sides answers a share no budget holds instead of wrapping around.
TEST(PicturePeak, AnAbsurdDeclaredSizeNeverWrapsAround)
{
    const ImageOptions webp = parse_image_options({{"format", "webp"}});
    EXPECT_EQ(picture_work_peak_bytes({std::uint64_t{1} << 40, 2, 2}, webp), UINT64_MAX);
}

} // namespace
} // namespace ruvo
