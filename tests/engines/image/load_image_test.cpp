#include "engines/image/load_image.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ruvo
