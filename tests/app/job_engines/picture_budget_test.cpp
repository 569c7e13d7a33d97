#include "app/job_engines/picture_budget.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fake_home.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

// The share a picture job takes: width × height × four channels × bytes per sample.
TEST(PictureBudget, APictureCountsItsDecodedBytes)
{
    testing::FakeHome home;
    const auto deep = home.path() / "deep.png";
    const auto raw = home.path() / "raw.v";
    const auto wide = home.path() / "wide.v";
    testing::checked_tool("vips", {"black", raw.string(), "300", "200", "--bands", "4"});
    testing::checked_tool("vips", {"cast", raw.string(), wide.string(), "ushort"});
    testing::checked_tool("vips", {"copy", wide.string(), deep.string(), "--interpretation", "rgb16"});
    EXPECT_EQ(declared_decoded_bytes(deep), 300U * 200U * 4U * 2U);
    EXPECT_EQ(declared_decoded_bytes(raw), 0U); // not a picture format the header reader knows
}

// Ordinary photos stay in the program; networks, AVIF, large or unreadable pictures go
// to a worker.
TEST(PictureBudget, OnlyHeavyOrUnknownPictureWorkGoesToAWorker)
{
    const testing::ScratchDir home;
    const auto photo = home.path() / "photo.png";   // 3000 × 2000 × 4 bytes: 24 MB decoded
    const auto poster = home.path() / "poster.png"; // 5000 × 4000 × 4 bytes: 80 MB decoded
    const auto unknown = home.write("unknown.png", "not a picture");
    testing::checked_tool("vips", {"black", photo.string(), "3000", "2000", "--bands", "3"});
    testing::checked_tool("vips", {"black", poster.string(), "5000", "4000", "--bands", "3"});
    const struct {
        const char* what;
        std::filesystem::path input;
        nlohmann::json options;
        bool in_worker;
    } cases[] = {
        {"photo to WebP", photo, {{"format", "webp"}}, false},
        {"photo with background removal", photo, {{"format", "png"}, {"removeBackground", true}}, true},
        {"photo with faces blurred", photo, {{"format", "png"}, {"blurFaces", true}}, true},
        {"photo upscaled", photo, {{"format", "png"}, {"upscale", 2}}, true},
        {"photo to AVIF", photo, {{"format", "avif"}}, true},
        {"poster to WebP", poster, {{"format", "webp"}}, true},
        {"unreadable header", unknown, {{"format", "webp"}}, true},
    };
    for (const auto& c : cases) {
        Job job;
        job.tool = JobKind::Image;
        job.inputs = {c.input.string()};
        job.options = c.options;
        EXPECT_EQ(picture_job_in_worker(job), c.in_worker) << c.what;
    }
}

// Work that a small header hides still goes to a worker: a GIF frame far beyond its
// declared screen, a watermark's logo, and the picture a resize makes.
TEST(PictureBudget, WorkBeyondTheInputsDeclaredSizeGoesToAWorker)
{
    const std::filesystem::path fixtures = std::filesystem::path(RUVO_TEST_FIXTURES_DIR) / "picture";
    const struct {
        const char* what;
        std::filesystem::path input;
        nlohmann::json options;
    } cases[] = {
        {"a 14000² frame on a 16² screen", fixtures / "gif-screen16-frame14000.gif", {{"format", "png"}}},
        {"a 14000² 16-bit logo on a 100² picture",
         fixtures / "png-100.png",
         {{"format", "png"},
          {"watermark", {{"kind", "image"}, {"path", (fixtures / "watermark-logo-14000-rgba16.png").string()}}}}},
        {"a 1² picture stretched to 20000 × 10000",
         fixtures / "png-1x1-16.png",
         {{"format", "png"}, {"resize", {{"mode", "exact"}, {"width", 20000}, {"height", 10000}, {"fit", "stretch"}}}}},
    };
    for (const auto& c : cases) {
        Job job;
        job.tool = JobKind::Image;
        job.inputs = {c.input.string()};
        job.options = c.options;
        EXPECT_TRUE(picture_job_in_worker(job)) << c.what;
    }
}

// A watermark whose logo cannot be sized is work of unknown size.
TEST(PictureBudget, AWatermarkLogoOfUnknownSizeGoesToAWorker)
{
    const testing::ScratchDir home;
    const auto photo = home.path() / "photo.png";
    const auto logo = home.write("logo.png", "not a picture");
    testing::checked_tool("vips", {"black", photo.string(), "300", "200", "--bands", "3"});
    Job job;
    job.tool = JobKind::Image;
    job.inputs = {photo.string()};
    job.options = {{"format", "png"}, {"watermark", {{"kind", "image"}, {"path", logo.string()}}}};
    EXPECT_TRUE(picture_job_in_worker(job));
    job.options = {{"format", "png"}};
    EXPECT_FALSE(picture_job_in_worker(job));
}

} // namespace
} // namespace ruvo
