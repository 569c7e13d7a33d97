// Pictures tagged with a colour profile, made by ImageMagick, must decode to the colours
// ImageMagick's own profile-aware conversion to sRGB gives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_fixtures.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::make_with;

const std::string kProfiles = "/usr/share/color/icc/ghostscript/";

// Peak signal-to-noise ratio of two pictures of the same size, both taken to 8-bit
// `layout`, in dB.
double psnr(const Picture& a, const Picture& b, PixelLayout layout = PixelLayout::Rgb8)
{
    const Picture x = convert_picture(a, layout);
    const Picture y = convert_picture(b, layout);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    const auto p = x.data<std::uint8_t>();
    const auto q = y.data<std::uint8_t>();
    if (p.size() != q.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double d = static_cast<double>(p[i]) - q[i];
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(p.size())));
}

Picture decoded(const std::filesystem::path& file)
{
    return load_picture_file(file, {}).picture;
}

// Strong colours in every corner, where the colour spaces differ most, over a real photo.
std::filesystem::path make_source(const testing::ScratchDir& dir)
{
    const auto source = dir / "source.png";
    make_with("convert", {"-size", "96x64", "xc:", "-sparse-color", "Bilinear",
                          "0,0 #ff2020 95,0 #20ff40 0,63 #2040ff 95,63 #ffe020", "(", "rose:", ")", "-geometry",
                          "+13+9", "-composite", "-type", "TrueColor", "PNG24:" + source.native()});
    return source;
}

struct TaggedCase {
    const char* name;
    const char* profile;
    // The file ImageMagick writes, which embeds the profile in the format's own way.
    const char* file;
};

TEST(ColourProfile, TaggedPicturesDecodeToTheSrgbColoursImageMagickGives)
{
    const std::vector<TaggedCase> cases{
        {"Adobe RGB JPEG", "a98.icc", "a98.jpg"},
        {"Adobe RGB PNG", "a98.icc", "a98.png"},
        {"Adobe RGB WebP", "a98.icc", "a98.webp"},
        {"ProPhoto TIFF", "rommrgb.icc", "prophoto.tiff"},
        {"ProPhoto 16-bit PNG", "rommrgb.icc", "prophoto16.png"},
        {"CMYK JPEG", "default_cmyk.icc", "cmyk.jpg"},
        {"CMYK TIFF", "default_cmyk.icc", "cmyk.tiff"},
        {"CMYK 16-bit TIFF", "default_cmyk.icc", "cmyk16.tiff"},
        // heif-enc copies the profile of the PNG it encodes.
        {"Adobe RGB HEIC", "a98.icc", "a98.heic"},
    };
    const testing::ScratchDir dir;
    const auto source = make_source(dir);
    for (const TaggedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tagged = dir / c.file;
        const bool deep = std::string(c.file).find("16") != std::string::npos;
        const bool heif = tagged.extension() == ".heic";
        const auto written = heif ? dir / (std::string(c.file) + ".png") : tagged;
        make_with("convert", {source.native(), "-depth", deep ? "16" : "8", "-profile", kProfiles + "srgb.icc",
                              "-profile", kProfiles + c.profile, "-quality", "100", written.native()});
        if (heif)
            make_with("heif-enc",
                      {"-L", "-p", "chroma=444", "--matrix_coefficients=0", written.native(), "-o", tagged.native()});
        const auto reference = dir / (std::string(c.file) + ".srgb.png");
        make_with("convert",
                  {written.native(), "-profile", kProfiles + "srgb.icc", "-strip", "-depth", "8", reference.native()});
        // Read without the profile, these pictures are 20 to 30 dB from the reference.
        EXPECT_GT(psnr(decoded(tagged), decoded(reference)), 38);
    }
}

TEST(ColourProfile, PicturesInSrgbOrWithoutAProfileKeepTheirPixels)
{
    const testing::ScratchDir dir;
    const auto source = make_source(dir);
    const auto tagged = dir / "srgb.png";
    make_with("convert", {source.native(), "-profile", kProfiles + "srgb.icc", tagged.native()});
    ASSERT_NE(testing::read_file(tagged).find("iCCP"), std::string::npos);
    const Picture plain = decoded(source);
    const Picture read = decoded(tagged);
    EXPECT_EQ(read.layout, plain.layout);
    EXPECT_EQ(read.samples, plain.samples);
}

TEST(ColourProfile, CmykTiffsWithoutAProfileDecodeAsImageMagickReadsThem)
{
    const testing::ScratchDir dir;
    const auto source = make_source(dir);
    for (const std::string depth : {"8", "16"}) {
        SCOPED_TRACE(depth + "-bit");
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
            const auto cmyk = dir / ("plain" + depth + (alpha ? "a" : "") + ".tiff");
            std::vector<std::string> args{source.native()};
            if (alpha) args.insert(args.end(), {"-alpha", "set", "-channel", "A", "-fx", "0.2+0.6*i/w", "+channel"});
            args.insert(args.end(), {"-depth", depth, "-colorspace", "CMYK", cmyk.native()});
            make_with("convert", args);
            const auto reference = dir / (cmyk.stem().native() + ".png");
            make_with("convert", {cmyk.native(), "-colorspace", "sRGB", "-depth", "8", reference.native()});
            const Picture read = decoded(cmyk);
            EXPECT_EQ(layout_channels(read.layout), alpha ? 4 : 3);
            EXPECT_GT(psnr(read, decoded(reference), alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8), 45);
        }
    }
}

TEST(ColourProfile, AvifInDisplayP3IsBroughtIntoSrgb)
{
    const testing::ScratchDir dir;
    // A P3 red of (230, 120, 30) is, in sRGB, more saturated: about (247, 112, 0).
    const auto source = dir / "orange.png";
    make_with("convert", {"-size", "16x16", "xc:rgb(230,120,30)", "PNG24:" + source.native()});
    const auto p3 = dir / "orange.avif";
    make_with("avifenc",
              {"-s", "10", "--min", "0", "--max", "0", "-y", "444", "--cicp", "12/13/0", source.native(), p3.native()});
    const Picture picture = convert_picture(decoded(p3), PixelLayout::Rgb8);
    const auto pixel = picture.row<std::uint8_t>(8).subspan(8 * 3, 3);
    EXPECT_GT(pixel[0], 240);
    EXPECT_NEAR(pixel[1], 112, 5);
    EXPECT_LT(pixel[2], 12);
}

} // namespace
} // namespace ruvo
