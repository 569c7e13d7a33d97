#include "engines/image/encode_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/error.h"
#include "picture/encode/encode_fixtures.h"

namespace ruvo
{
namespace
{

using testing::exif_block;
using testing::gradient_picture;
using testing::identify;
using testing::run_tool;

constexpr ImageFormat kAllFormats[] = {ImageFormat::Jpg, ImageFormat::Png,  ImageFormat::Webp, ImageFormat::Avif,
                                       ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Ico,  ImageFormat::Pdf};

ImageOptions options_for(ImageFormat format, int quality = 85, std::string background = "#ffffff")
{
    ImageOptions options;
    options.format = format;
    options.quality = static_cast<std::uint8_t>(quality);
    options.background = std::move(background);
    return options;
}

std::string extension(ImageFormat format)
{
    return std::string(image_format_extension(format));
}

// Two pixels in the picture's layout from 8-bit-scale values.
template <typename T> Picture two_pixels(PixelLayout layout, std::vector<T> samples)
{
    Picture picture = Picture::blank(2, 1, layout);
    picture.samples = Samples<T>(samples.begin(), samples.end());
    return picture;
}

TEST(FlattenOnBackground, CompositesAlphaInIntegerArithmeticAndConvertsTheRest)
{
    struct Case {
        std::string name;
        Picture picture;
        std::array<std::uint8_t, 3> background;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"transparent and half-white over red",
         two_pixels<std::uint8_t>(PixelLayout::Rgba8, {0, 0, 0, 0, 255, 255, 255, 128}),
         {255, 0, 0},
         {255, 0, 0, 255, 128, 128}},
        {"the division truncates after adding 127",
         two_pixels<std::uint8_t>(PixelLayout::Rgba8, {100, 0, 200, 100, 255, 0, 0, 1}),
         {0, 255, 50},
         {39, 155, 109, 1, 254, 50}},
        {"opaque pixels keep their colour",
         two_pixels<std::uint8_t>(PixelLayout::Rgba8, {10, 20, 30, 255, 0, 0, 0, 255}),
         {255, 255, 255},
         {10, 20, 30, 0, 0, 0}},
        {"16-bit grey with alpha goes through 8-bit RGBA",
         two_pixels<std::uint16_t>(PixelLayout::GreyAlpha16, {65535, 32896, 0, 0}),
         {255, 0, 0},
         {255, 128, 128, 255, 0, 0}},
        {"no alpha: the background is not used",
         two_pixels<std::uint8_t>(PixelLayout::Grey8, {77, 200}),
         {255, 0, 0},
         {77, 77, 77, 200, 200, 200}},
    };
    for (const Case& c : cases) {
        const Picture flat = flatten_on_background(c.picture, c.background);
        EXPECT_EQ(flat.layout, PixelLayout::Rgb8) << c.name;
        EXPECT_EQ(flat.width, 2u);
        EXPECT_EQ(flat.height, 1u);
        const auto samples = flat.data<std::uint8_t>();
        EXPECT_EQ(std::vector<std::uint8_t>(samples.begin(), samples.end()), c.expected) << c.name;
    }
}

TEST(EncodeImage, FlattenedFormatsPutTransparencyOnTheBackgroundColour)
{
    const testing::ScratchDir dir;
    const Picture picture = two_pixels<std::uint8_t>(PixelLayout::Rgba8, {0, 0, 0, 0, 255, 255, 255, 128});
    // BMP is exact; the JPEG is lossy, so it only has to come near.
    for (const ImageFormat format : {ImageFormat::Bmp, ImageFormat::Jpg}) {
        const auto path =
            dir.write("flat." + extension(format), encode_image(picture, {}, options_for(format, 100, "#FF0000")));
        const std::string rgb = run_tool("convert", {path.native(), "-depth", "8", "rgb:-"}).out;
        ASSERT_EQ(rgb.size(), 6u) << extension(format);
        const int expected[] = {255, 0, 0, 255, 128, 128};
        for (int i = 0; i < 6; ++i) {
            const int tolerance = format == ImageFormat::Bmp ? 0 : 3;
            EXPECT_LE(std::abs(static_cast<unsigned char>(rgb[i]) - expected[i]), tolerance)
                << extension(format) << " sample " << i;
        }
    }
}

TEST(EncodeImage, PngKeepsSixteenBitsAndMakesEverythingElseEightBitColour)
{
    const testing::ScratchDir dir;
    const std::pair<PixelLayout, std::string> cases[] = {
        {PixelLayout::Grey8, "2 8"},   {PixelLayout::GreyAlpha8, "6 8"},   {PixelLayout::Rgb8, "2 8"},
        {PixelLayout::Rgba8, "6 8"},   {PixelLayout::RgbF32, "2 8"},       {PixelLayout::RgbaF32, "6 8"},
        {PixelLayout::Grey16, "0 16"}, {PixelLayout::GreyAlpha16, "4 16"}, {PixelLayout::Rgb16, "2 16"},
        {PixelLayout::Rgba16, "6 16"},
    };
    for (const auto& [layout, header] : cases) {
        const std::string png = encode_image(gradient_picture(9, 5, layout), {}, options_for(ImageFormat::Png));
        EXPECT_EQ(identify(dir, png, "png", "%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]"), header)
            << static_cast<int>(layout);
    }
}

TEST(EncodeImage, QualityShapesTheLossyFormatsOnly)
{
    const testing::ScratchDir dir;
    const Picture picture = gradient_picture(48, 32, PixelLayout::Rgba8);
    for (const ImageFormat format : kAllFormats) {
        const std::string worst = encode_image(picture, {}, options_for(format, 1));
        const std::string best = encode_image(picture, {}, options_for(format, 100));
        const bool lossy = format == ImageFormat::Jpg || format == ImageFormat::Webp || format == ImageFormat::Avif ||
                           format == ImageFormat::Pdf;
        if (lossy)
            EXPECT_LT(worst.size(), best.size()) << extension(format);
        else
            EXPECT_EQ(worst, best) << extension(format);
        if (format != ImageFormat::Pdf) {
            for (const std::string* bytes : {&worst, &best})
                EXPECT_EQ(identify(dir, *bytes, extension(format), "%w %h"), "48 32") << extension(format);
        }
    }
}

TEST(EncodeImage, WritesTheExifBlockIntoJpgPngWebpAndAvifOnly)
{
    const Picture picture = gradient_picture(16, 16, PixelLayout::Rgb8);
    for (const ImageFormat format : kAllFormats) {
        const std::string bytes = encode_image(picture, exif_block(), options_for(format));
        const bool carried = bytes.find(exif_block()) != std::string::npos;
        const bool wanted = format == ImageFormat::Jpg || format == ImageFormat::Png || format == ImageFormat::Webp ||
                            format == ImageFormat::Avif;
        EXPECT_EQ(carried, wanted) << extension(format);
    }
}

TEST(EncodeImage, ReadsTheBackgroundFirstForEveryFormat)
{
    const Picture picture = gradient_picture(4, 4, PixelLayout::Rgb8);
    for (const ImageFormat format : kAllFormats) {
        try {
            encode_image(picture, {}, options_for(format, 85, "#12345"));
            ADD_FAILURE() << "accepted the colour for " << extension(format);
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions) << extension(format);
        }
    }
}

TEST(EncodeImage, RefusesAnIconLargerThanTheFormatHolds)
{
    try {
        encode_image(gradient_picture(512, 512, PixelLayout::Rgb8), {}, options_for(ImageFormat::Ico));
        ADD_FAILURE() << "encoded a 512-pixel icon";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Message);
        EXPECT_EQ(std::string(error.what()), "the image width must be `1..=256`, got 512");
    }
}

TEST(EncodeImage, PdfIsOnePageShowingTheFlattenedPictureAsJpeg)
{
    const testing::ScratchDir dir;
    const auto path = dir.write("one.pdf", encode_image(gradient_picture(40, 20, PixelLayout::Rgba8), exif_block(),
                                                        options_for(ImageFormat::Pdf)));
    EXPECT_EQ(run_tool("qpdf", {"--check", path.native()}).exit_code, 0);
    const std::string info = run_tool("pdfinfo", {path.native()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +30 x 15 pts"))) << info;
    const std::string images = run_tool("pdfimages", {"-list", path.native()}).out;
    EXPECT_TRUE(std::regex_search(images, std::regex("image +40 +20 +rgb +3 +8 +jpeg"))) << images;
}

} // namespace
} // namespace ruvo
