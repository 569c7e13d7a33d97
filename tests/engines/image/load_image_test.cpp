#include "engines/image/load_image.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

// A 16-bit picture drops to 8 bits as soon as it is decoded for every output but PNG,
// so no step after it, the encoder included, holds a deeper copy beside an 8-bit one.
TEST(LoadImage, DeepPicturesAreEightBitForEveryOutputButPng)
{
    const testing::ScratchDir dir;
    const auto raw = dir.path() / "raw.v";
    const auto deep = dir.path() / "deep.png";
    const auto grey = dir.path() / "grey.png";
    // Every sample 65535: full scale at either depth.
    testing::checked_tool("vips", {"black", raw.string(), "30", "20", "--bands", "4"});
    testing::checked_tool("vips", {"linear", raw.string(), (dir.path() / "full.v").string(), "1", "65535"});
    testing::checked_tool("vips", {"cast", (dir.path() / "full.v").string(), raw.string(), "ushort"});
    testing::checked_tool("vips", {"copy", raw.string(), deep.string(), "--interpretation", "rgb16"});
    testing::checked_tool("vips", {"extract_band", deep.string(), grey.string(), "0"});
    const struct {
        const char* what;
        std::filesystem::path input;
        const char* format;
        PixelLayout layout;
    } cases[] = {
        {"RGBA to WebP", deep, "webp", PixelLayout::Rgba8}, {"RGBA to JPEG", deep, "jpg", PixelLayout::Rgba8},
        {"RGBA to PNG", deep, "png", PixelLayout::Rgba16},  {"grey to AVIF", grey, "avif", PixelLayout::Grey8},
        {"grey to PNG", grey, "png", PixelLayout::Grey16},
    };
    for (const auto& c : cases) {
        const LoadedImage loaded = load_image(c.input, parse_image_options({{"format", c.format}}));
        EXPECT_EQ(loaded.picture.layout, c.layout) << c.what;
        if (loaded.picture.layout == PixelLayout::Rgba8)
            EXPECT_EQ(loaded.picture.data<std::uint8_t>()[0], 255) << c.what;
    }
}

// A JPEG the resize shrinks a lot is decoded smaller and comes out at exactly the size
// the resize makes of the whole picture, turned or not, and as the whole one makes it.
TEST(LoadImage, AJpegShrunkWhileDecodingMatchesTheWholeDecode)
{
    const testing::ScratchDir dir;
    const auto png = dir.path() / "photo.png";
    const auto jpeg = dir.path() / "photo.jpg";
    testing::checked_tool("convert",
                          {"-size", "1203x800", "-seed", "3", "plasma:", "-blur", "0x2", "-depth", "8", png.string()});
    testing::checked_tool("convert", {png.string(), "-quality", "98", jpeg.string()});
    const nlohmann::json max100 = {{"mode", "max"}, {"width", 100}};
    const struct {
        const char* what;
        nlohmann::json options;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {"at most 100 wide", {{"format", "png"}, {"resize", max100}}, 100, 67},
        {"turned, at most 100 wide", {{"format", "png"}, {"resize", max100}, {"rotate", 90}}, 100, 150},
        {"a tenth", {{"format", "png"}, {"resize", {{"mode", "percent"}, {"percent", 10}}}}, 120, 80},
    };
    for (const auto& c : cases) {
        const ImageOptions options = parse_image_options(c.options);
        const Picture shrunk = load_image(jpeg, options).picture;
        const Picture whole = load_image(png, options).picture;
        ASSERT_EQ(shrunk.width, c.width) << c.what;
        ASSERT_EQ(shrunk.height, c.height) << c.what;
        ASSERT_EQ(whole.width, c.width) << c.what;
        ASSERT_EQ(whole.layout, shrunk.layout) << c.what;
        double difference = 0;
        const auto a = shrunk.data<std::uint8_t>();
        const auto b = whole.data<std::uint8_t>();
        for (std::size_t i = 0; i < a.size(); ++i)
            difference += std::abs(int{a[i]} - int{b[i]});
        EXPECT_LT(difference / static_cast<double>(a.size()), 1.5) << c.what;
    }
}

} // namespace
} // namespace ruvo
