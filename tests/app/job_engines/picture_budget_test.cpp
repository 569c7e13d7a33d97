#include "app/job_engines/picture_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "jobs/job.h"
#include "platform/fake_home.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

bool goes_to_a_worker(const Job& job)
{
    return picture_work(parse_image_options(job.options), job.inputs).in_worker;
}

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
        EXPECT_EQ(goes_to_a_worker(job), c.in_worker) << c.what;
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
        EXPECT_TRUE(goes_to_a_worker(job)) << c.what;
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
    EXPECT_TRUE(goes_to_a_worker(job));
    job.options = {{"format", "png"}};
    EXPECT_FALSE(goes_to_a_worker(job));
}

// The budget is an eighth of the machine's memory as the program reads it: a picture whose
// header tells nothing takes all of it, and more than all of it is refused in words.
TEST(PictureBudget, TheBudgetFollowsTheMachinesMemory)
{
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const testing::ScratchDir home;
    const auto unknown = home.write("unknown.png", "not a picture");
    for (const std::uint64_t machine : {16 * kGiB, 32 * kGiB}) {
        const testing::ScopedEnv memory("RUVO_MACHINE_MEMORY", std::to_string(machine));
        EXPECT_EQ(picture_work(parse_image_options({{"format", "webp"}}), {unknown.string()}).peak_bytes, machine / 8);
        EXPECT_EQ(testing::error_text([&] { reserve_picture_memory(machine / 8 + 1, {}); }),
                  "this picture needs more memory than the app allows");
        EXPECT_EQ(testing::error_text([&] { reserve_picture_memory(machine / 8, {}); }), "");
    }
}

// An icon whose directory says 16 × 16 (one byte a side) around the image given.
std::string icon_around(const std::string& image)
{
    std::string icon("\0\0\1\0\1\0", 6);
    icon += std::string("\x10\x10\0\0\1\0\x08\0", 8);
    for (const std::uint32_t number : {static_cast<std::uint32_t>(image.size()), 22u})
        for (int shift = 0; shift < 32; shift += 8)
            icon += static_cast<char>(number >> shift & 0xFF);
    return icon + image;
}

// An RLE8 bitmap as icons hold it (its height counts the mask below the picture too)
// that declares `width` × `height` and ends at once: a few bytes for any size.
std::string rle_bitmap(std::uint32_t width, std::uint32_t height)
{
    std::string dib;
    const auto put = [&dib](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib += static_cast<char>(number >> (8 * i) & 0xFF);
    };
    put(40, 4), put(width, 4), put(2 * height, 4), put(1, 2), put(8, 2), put(1, 4);
    put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    dib += std::string(256 * 4, '\0');   // the palette
    return dib + std::string("\0\1", 2); // the end of the bitmap
}

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The formats whose first bytes do not tell the picture's size are sized by the headers
// they point to: an icon's chosen image, whatever its directory says; a TIFF's first
// directory, which libtiff writes after the pixels; a HEIF file's image extent.
TEST(PictureBudget, PicturesAreSizedByTheHeadersTheirFilesPointTo)
{
    const testing::ScratchDir home;
    const auto png = home.path() / "inner.png";
    testing::checked_tool("vips", {"black", png.string(), "3000", "2000", "--bands", "3"});
    const auto png_icon = home.write("png.ico", icon_around(file_text(png)));
    const auto rle_icon = home.write("rle.ico", icon_around(rle_bitmap(3000, 2000)));

    const auto noise = home.path() / "noise.v";
    const auto grey = home.path() / "grey.v";
    const auto deep = home.path() / "deep.v";
    const auto tiff = home.path() / "noise.tif";
    const auto deep_tiff = home.path() / "deep.tif";
    testing::checked_tool("vips", {"gaussnoise", noise.string(), "700", "500"});
    testing::checked_tool("vips", {"cast", noise.string(), grey.string(), "uchar"});
    testing::checked_tool("vips", {"cast", noise.string(), deep.string(), "ushort"});
    testing::checked_tool("vips", {"tiffsave", grey.string(), tiff.string()});
    testing::checked_tool("vips", {"tiffsave", deep.string(), deep_tiff.string()});
    const std::string tiff_bytes = file_text(tiff);
    const std::uint32_t directory_at =
        static_cast<std::uint8_t>(tiff_bytes.at(4)) | static_cast<std::uint8_t>(tiff_bytes.at(5)) << 8 |
        static_cast<std::uint8_t>(tiff_bytes.at(6)) << 16 | static_cast<std::uint8_t>(tiff_bytes.at(7)) << 24;
    EXPECT_GT(directory_at, 256U * 1024U) << "the directory should lie past the first bytes";

    const auto colour = home.path() / "colour.v";
    const auto heic = home.path() / "photo.heic";
    testing::checked_tool("vips", {"black", colour.string(), "320", "240", "--bands", "3"});
    testing::checked_tool("vips", {"heifsave", colour.string(), heic.string()});
    const auto heic_named_heif = home.write("photo.heif", file_text(heic));
    const auto deep_colour = home.path() / "deep-colour.v";
    const auto deep_png = home.path() / "deep.png";
    const auto deep_heic = home.path() / "deep.heic";
    testing::checked_tool("vips", {"cast", colour.string(), deep_colour.string(), "ushort"});
    testing::checked_tool("vips", {"copy", deep_colour.string(), deep_png.string(), "--interpretation", "rgb16"});
    testing::checked_tool("heif-enc", {"-b", "10", "-o", deep_heic.string(), deep_png.string()});

    const struct {
        const char* what;
        std::filesystem::path picture;
        std::uint64_t bytes;
    } cases[] = {
        {"icon holding a PNG", png_icon, 3000U * 2000U * 4U},
        {"icon holding an RLE bitmap", rle_icon, 3000U * 2000U * 4U},
        {"TIFF", tiff, 700U * 500U * 4U},
        {"16-bit TIFF", deep_tiff, 700U * 500U * 4U * 2U},
        {"HEIC", heic, 320U * 240U * 4U},
        {"HEIF", heic_named_heif, 320U * 240U * 4U},
        {"10-bit HEIC", deep_heic, 320U * 240U * 4U * 2U},
        {"icon cut short", home.write("short.ico", icon_around(rle_bitmap(3000, 2000)).substr(0, 30)), 0},
        {"HEIC of no boxes", home.write("empty.heic", "nothing here"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(declared_decoded_bytes(c.picture), c.bytes) << c.what;
}

// Deep HEIF and AVIF pictures are planned with what their decoders hold beside the
// picture: three 10-bit HEIFs of 8000 × 6000 took 1.18 GB each and ran together against
// a budget of 2.9 GB when only their pixels were counted. Decoding these two files took
// a process of the release build 18.0 and 16.6 bytes a pixel at its largest
// (bench/engines/image/picture_plan_bench).
TEST(PictureBudget, DeepHeifAndAvifArePlannedWithWhatTheirDecodersHold)
{
    const std::filesystem::path fixtures = std::filesystem::path(RUVO_TEST_FIXTURES_DIR) / "picture";
    constexpr std::uint64_t kPixels = 8000 * 6000;
    constexpr std::uint64_t kBudgetThatRanThree = 2'900'000'000;
    const auto planned = [&](const char* name) {
        return picture_work(parse_image_options({{"format", "png"}}), {(fixtures / name).string()}).peak_bytes;
    };
    const std::uint64_t heif = planned("heif-8000x6000-10bit.heic");
    const std::uint64_t avif = planned("avif-8000x6000-12bit-alpha.avif");
    EXPECT_GE(static_cast<double>(heif), 18.0 * kPixels);
    EXPECT_GE(static_cast<double>(avif), 16.6 * kPixels);
    EXPECT_GT(3 * heif, kBudgetThatRanThree);
}

} // namespace
} // namespace ruvo
