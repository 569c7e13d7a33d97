/*
 * Encodes small pictures with known samples through encode_image and has other programs read the
 * result: ImageMagick for headers and pixels, qpdf and the PDF tools for pages. Pictures come from
 * a gradient, from two hand-set pixels or from a rendered page of text, and options_for supplies
 * the settings that a test does not care about. Where a smaller form is chosen, as for grey
 * pictures, the direct PNG or JPEG encoder serves as the reference for pixels or size.
 */
#include "engines/image/encode_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "core/error.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/encode/encode_fixtures.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"

namespace ruvo
{
namespace
{

using testing::exif_block;
using testing::gradient_picture;
using testing::identify;
using testing::run_tool;

// The tests on quality, Exif and background loop over this list, so a new format is covered there
// only once it is added here by hand.
constexpr ImageFormat kAllFormats[] = {ImageFormat::Jpg, ImageFormat::Png,  ImageFormat::Webp, ImageFormat::Avif,
                                       ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Ico,  ImageFormat::Pdf};

// The quality is narrowed to 8 bits, so a value above 255 would wrap round. The default of 85 is
// relied on by the grey JPEG test, which compares with a direct encoding at 85.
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
    // Returned as a string and not a view, so that callers can join it to file names with a plus
    // sign.
    return std::string(image_format_extension(format));
}

// Two pixels in the picture's layout from 8-bit-scale values.
template <typename T> Picture two_pixels(PixelLayout layout, std::vector<T> samples)
{
    // The samples are replaced as a whole, so T has to be the sample type of the layout and the
    // count has to be two pixels' worth: 8 values for Rgba8, 4 for GreyAlpha16, 2 for Grey8.
    Picture picture = Picture::blank(2, 1, layout);
    picture.samples = Samples<T>(samples.begin(), samples.end());
    return picture;
}

// In the 16-bit case the alpha 32896 is 128 × 257, so it becomes 128 in 8 bits, and white over red
// gives 255, 128, 128 just as in the 8-bit case.
TEST(FlattenOnBackground, CompositesAlphaInIntegerArithmeticAndConvertsTheRest)
{
    struct Case {
        std::string name;
        Picture picture;
        std::array<std::uint8_t, 3> background;
        std::vector<std::uint8_t> expected;
    };
    // Each expected sample is (colour × alpha + background × (255 − alpha) + 127) / 255, cut to an
    // integer. For 200 at alpha 100 over 50 that is (20000 + 7750 + 127) / 255 = 109.3, so 109;
    // without the 127 it would be 108.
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
        // The six values are compared as one run: two pixels of three samples, with no alpha and
        // no padding left in the row.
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
        // Writes bare samples to standard output, three bytes a pixel with no header, so two
        // pixels must give exactly 6 bytes.
        const std::string rgb = run_tool("convert", {path.native(), "-depth", "8", "rgb:-"}).out;
        // Stops the test here on a wrong size, because the loop below reads six bytes by index.
        ASSERT_EQ(rgb.size(), 6u) << extension(format);
        const int expected[] = {255, 0, 0, 255, 128, 128};
        for (int i = 0; i < 6; ++i) {
            const int tolerance = format == ImageFormat::Bmp ? 0 : 3;
            // The cast matters where char is signed: a sample of 255 would otherwise read as −1.
            EXPECT_LE(std::abs(static_cast<unsigned char>(rgb[i]) - expected[i]), tolerance)
                << extension(format) << " sample " << i;
        }
    }
}

TEST(EncodeImage, PngKeepsTheDepthOfIntegerPicturesAndMakesFloatOnesEightBit)
{
    const testing::ScratchDir dir;
    // Each header is the PNG colour type and the bits per sample: type 0 is grey, 2 is RGB, 4 is
    // grey with alpha and 6 is RGBA. Float pictures share the headers of the 8-bit ones. The
    // gradient needs real colour and real transparency, or the encoder would pick a smaller type.
    const std::pair<PixelLayout, std::string> cases[] = {
        {PixelLayout::Grey8, "0 8"},   {PixelLayout::GreyAlpha8, "4 8"},   {PixelLayout::Rgb8, "2 8"},
        {PixelLayout::Rgba8, "6 8"},   {PixelLayout::RgbF32, "2 8"},       {PixelLayout::RgbaF32, "6 8"},
        {PixelLayout::Grey16, "0 16"}, {PixelLayout::GreyAlpha16, "4 16"}, {PixelLayout::Rgb16, "2 16"},
        {PixelLayout::Rgba16, "6 16"},
    };
    for (const auto& [layout, header] : cases) {
        const std::string png = encode_image(gradient_picture(40, 30, layout), {}, options_for(ImageFormat::Png));
        EXPECT_EQ(identify(dir, png, "png", "%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]"), header)
            << static_cast<int>(layout);
    }
}

// Every pixel of `picture` made grey: red copied into green and blue.
Picture made_grey(Picture picture)
{
    // Visiting the samples lets one body serve 8-bit, 16-bit and float pictures.
    std::visit(
        [&](auto& samples) {
            // The step is a whole pixel, so alpha, the fourth sample, is left as it was. The
            // picture must have at least three channels; with a grey layout the writes would land
            // in the next pixel or past the end.
            const std::size_t channels = static_cast<std::size_t>(picture.channels());
            for (std::size_t at = 0; at < samples.size(); at += channels)
                samples[at + 1] = samples[at + 2] = samples[at];
        },
        picture.samples);
    return picture;
}

// Every sample as ImageMagick reads the file, at 16 bits, with alpha.
std::string samples_read(const testing::ScratchDir& dir, const std::string& png)
{
    // The name is used again by each call. That works because the file is read in full before the
    // function returns, even when two calls stand in one comparison.
    const auto path = dir.write("read.png", png);
    // Asking for 16-bit RGBA brings palette, grey and colour files to one form, so that files
    // stored differently can be compared byte for byte.
    return run_tool("convert", {path.native(), "-depth", "16", "rgba:-"}).out;
}

// A page of black text on white, stored as RGB, as ImageMagick writes it: with `levels`
// false, two levels alone.
Picture text_page(const testing::ScratchDir& dir, bool levels = true)
{
    std::string text;
    for (int line = 1; line <= 30; ++line)
        text += "Line " + std::to_string(line) + " of a page: the quick brown fox jumps over the lazy dog.\n";
    // The file stays in the caller's folder under this name; the size test below converts it
    // again.
    const auto page = dir / "page.png";
    std::vector<std::string> args{"-size",       "700x800",    "xc:white", "-fill",     "black",  "-font",
                                  "DejaVu-Sans", "-pointsize", "14",       "-annotate", "+40+60", text};
    // The edges of the letters are smoothed into greys; the threshold turns each of them black or
    // white. It has to come before the output name, since ImageMagick applies its arguments in
    // order.
    if (!levels) args.insert(args.end(), {"-threshold", "50%"});
    // Both settings force RGB storage. Left to itself, ImageMagick would write this page as grey,
    // and the tests need a grey picture that is stored as colour.
    args.insert(args.end(), {"-type", "TrueColor", "PNG24:" + page.native()});
    run_tool("convert", args);
    return load_picture_file(page, {}).picture;
}

TEST(EncodeImage, PngOfAGreyColourPictureIsGreyAndGivesBackTheSamePixels)
{
    const testing::ScratchDir dir;
    struct Case {
        std::string name;
        Picture picture;
        std::string header;
    };
    // The opaque RGBA picture loses its alpha as well and becomes type 0, while the one with real
    // transparency keeps it as type 4. The header "3 1" is a palette with one bit a pixel, enough
    // for two entries.
    const Case cases[] = {
        {"RGB", made_grey(gradient_picture(40, 30, PixelLayout::Rgb8)), "0 8"},
        {"opaque RGBA", made_grey(convert_picture(gradient_picture(40, 30, PixelLayout::Rgb8), PixelLayout::Rgba8)),
         "0 8"},
        {"RGBA with alpha", made_grey(gradient_picture(40, 30, PixelLayout::Rgba8)), "4 8"},
        {"16-bit RGB", made_grey(gradient_picture(40, 30, PixelLayout::Rgb16)), "0 16"},
        {"black and white text: a palette of two", text_page(dir, false), "3 1"},
        {"black text on clear: a palette of two, one of them clear",
         [&] {
             Picture picture = convert_picture(text_page(dir, false), PixelLayout::Rgba8);
             const auto samples = picture.data<std::uint8_t>();
             // Black pixels, whose red is 0, become opaque and the white ones clear. The picture
             // still has just two distinct RGBA values, so it fits a palette of two.
             for (std::size_t at = 0; at < samples.size(); at += 4)
                 samples[at + 3] = samples[at] == 0 ? 255 : 0;
             return picture;
         }(),
         "3 1"},
        {"one colour pixel stays colour",
         [] {
             Picture picture = made_grey(gradient_picture(40, 30, PixelLayout::Rgb8));
             // Flips the lowest bit of the green sample of pixel 77, at index 3 × 77 + 1 = 232. A
             // difference of one level in one pixel has to be enough to keep the file in colour.
             picture.data<std::uint8_t>()[3 * 77 + 1] ^= 1;
             return picture;
         }(),
         "2 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = encode_image(c.picture, {}, options_for(ImageFormat::Png));
        EXPECT_EQ(identify(dir, png, "png", "%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]"), c.header);
        // The header alone would not show a damaged picture, so the pixels are compared with those
        // from encode_png given the same picture. The comparison includes alpha and the colour
        // under clear pixels.
        EXPECT_EQ(samples_read(dir, png), samples_read(dir, encode_png(c.picture, std::nullopt)));
    }
}

// A page of text stored as RGB, as scanners and screenshots keep it: ImageMagick writes
// it as 8-bit grey.
TEST(EncodeImage, PngOfAGreyTextPageIsNoLargerThanImageMagicks)
{
    const testing::ScratchDir dir;
    const Picture page = text_page(dir);
    // If the page were loaded as grey, the encoder would have nothing to reduce and the size
    // comparison would prove nothing.
    ASSERT_EQ(page.layout, PixelLayout::Rgb8);
    const auto magick = dir / "magick.png";
    run_tool("convert", {(dir / "page.png").native(), magick.native()});
    // Confirms that ImageMagick did choose grey, so that its file is a fair measure.
    ASSERT_EQ(identify(dir, testing::read_file(magick), "png", "%[png:IHDR.color-type-orig]"), "0");
    const std::string png = encode_image(page, {}, options_for(ImageFormat::Png));
    // The limit leaves 5 percent of room: against a file of 100,000 bytes, 105,000 would still
    // pass.
    EXPECT_LE(static_cast<double>(png.size()), 1.05 * static_cast<double>(std::filesystem::file_size(magick)));
}

TEST(EncodeImage, JpgOfAGreyColourPictureIsGreyAndSmaller)
{
    const testing::ScratchDir dir;
    const Picture grey = made_grey(gradient_picture(64, 48, PixelLayout::Rgb8));
    const std::string jpeg = encode_image(grey, {}, options_for(ImageFormat::Jpg));
    EXPECT_EQ(identify(dir, jpeg, "jpg", "%[colorspace]"), "Gray");
    // The direct encoder gets the same picture and the same quality, so the gain in size comes
    // from dropping the colour channels.
    EXPECT_LT(jpeg.size(), encode_jpeg(grey, 85, std::nullopt).size());
    // One colour pixel keeps the picture colour.
    Picture tinted = grey;
    // Index 2 is the blue of the first pixel, moved by 8 levels away from its red and green.
    tinted.data<std::uint8_t>()[2] ^= 8;
    EXPECT_EQ(identify(dir, encode_image(tinted, {}, options_for(ImageFormat::Jpg)), "jpg", "%[colorspace]"), "sRGB");
}

TEST(EncodeImage, QualityShapesTheLossyFormatsOnly)
{
    const testing::ScratchDir dir;
    const Picture picture = gradient_picture(48, 32, PixelLayout::Rgba8);
    for (const ImageFormat format : kAllFormats) {
        const std::string worst = encode_image(picture, {}, options_for(format, 1));
        const std::string best = encode_image(picture, {}, options_for(format, 100));
        // PDF counts as lossy because its page holds the picture as a JPEG.
        const bool lossy = format == ImageFormat::Jpg || format == ImageFormat::Webp || format == ImageFormat::Avif ||
                           format == ImageFormat::Pdf;
        // For the lossless formats the two files must be equal byte for byte, which also means
        // that the output may not hold anything that changes between runs, such as a time.
        if (lossy)
            EXPECT_LT(worst.size(), best.size()) << extension(format);
        else
            EXPECT_EQ(worst, best) << extension(format);
        // PDF is left out because a page is measured in points and not in the picture's pixels;
        // the last test checks its size.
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
        // Searches for the block as one unbroken run of bytes, so a format that stored it altered
        // or split would count as not carrying it.
        const bool carried = bytes.find(exif_block()) != std::string::npos;
        const bool wanted = format == ImageFormat::Jpg || format == ImageFormat::Png || format == ImageFormat::Webp ||
                            format == ImageFormat::Avif;
        EXPECT_EQ(carried, wanted) << extension(format);
    }
}

TEST(EncodeImage, ReadsTheBackgroundFirstForEveryFormat)
{
    // An opaque picture has no use for a background, so an error here shows that the colour is
    // checked even where it would not be used.
    const Picture picture = gradient_picture(4, 4, PixelLayout::Rgb8);
    for (const ImageFormat format : kAllFormats) {
        try {
            // The colour has five digits after the sign and is refused. The failure below is
            // reached only if the call returns, and an exception of another type would fail the
            // test too.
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
        // Both sides are too large here, and the message expected below names the width.
        encode_image(gradient_picture(512, 512, PixelLayout::Rgb8), {}, options_for(ImageFormat::Ico));
        ADD_FAILURE() << "encoded a 512-pixel icon";
    } catch (const EngineError& error) {
        // The size of the picture is reported as a plain message, unlike a bad colour, which
        // counts as an invalid option.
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
    // A pixel takes 0.75 points, which is 96 pixels to the inch: 40 × 72 / 96 = 30 and 20 × 72 /
    // 96 = 15.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +30 x 15 pts"))) << info;
    const std::string images = run_tool("pdfimages", {"-list", path.native()}).out;
    // The row has to show the full 40 by 20 pixels with three components of 8 bits, so the alpha
    // of the RGBA input is gone and the picture was not resized.
    EXPECT_TRUE(std::regex_search(images, std::regex("image +40 +20 +rgb +3 +8 +jpeg"))) << images;
}

} // namespace
} // namespace ruvo
