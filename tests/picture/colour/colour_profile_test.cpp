// Pictures tagged with a colour profile, made by ImageMagick, must decode to the colours
// ImageMagick's own profile-aware conversion to sRGB gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_fixtures.h"
#include "picture/encode/png.h"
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

std::span<const std::uint8_t> as_bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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

// ImageMagick's arguments to bring `tagged` into sRGB, as a PNG at `reference`: a
// printing profile's black is put on sRGB's black, as print software does.
std::vector<std::string> srgb_conversion(const std::filesystem::path& tagged, const std::string& profile,
                                         const std::filesystem::path& reference)
{
    std::vector<std::string> args{tagged.native()};
    if (profile == "default_cmyk.icc") args.push_back("-black-point-compensation");
    args.insert(args.end(), {"-profile", kProfiles + "srgb.icc", "-strip", "-depth", "8", reference.native()});
    return args;
}

// The mean luma (Rec. 601 weights) of the darkest 1 % of the pixels of an 8-bit RGB picture.
double darkest_luma(const Picture& picture)
{
    const Picture rgb = convert_picture(picture, PixelLayout::Rgb8);
    const auto p = rgb.data<std::uint8_t>();
    std::vector<double> luma;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
        luma.push_back(0.299 * p[i] + 0.587 * p[i + 1] + 0.114 * p[i + 2]);
    const std::size_t count = std::max<std::size_t>(1, luma.size() / 100);
    std::partial_sort(luma.begin(), luma.begin() + static_cast<std::ptrdiff_t>(count), luma.end());
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += luma[i];
    return sum / static_cast<double>(count);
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
        make_with("convert", srgb_conversion(written, c.profile, reference));
        // Read without the profile, these pictures are 20 to 30 dB from the reference.
        EXPECT_GT(psnr(decoded(tagged), decoded(reference)), 38);
    }
}

// Ghostscript's default CMYK profile has a colorimetric table whose full ink is a dark
// grey: through it the blacks come out at a luma of about 40, where ImageMagick's
// compensated conversion puts them near 20.
TEST(ColourProfile, CmykBlacksStayBlack)
{
    const testing::ScratchDir dir;
    const auto source = dir / "dark.png";
    make_with("convert", {"-size", "128x96", "gradient:black-white", "(", "rose:", ")", "-geometry", "+30+20",
                          "-composite", "-type", "TrueColor", "PNG24:" + source.native()});
    for (const std::string file : {"dark.jpg", "dark.tiff", "dark16.tiff"}) {
        SCOPED_TRACE(file);
        const auto tagged = dir / file;
        make_with("convert",
                  {source.native(), "-depth", file == "dark16.tiff" ? "16" : "8", "-profile", kProfiles + "srgb.icc",
                   "-profile", kProfiles + "default_cmyk.icc", "-quality", "100", tagged.native()});
        const auto reference = dir / (file + ".srgb.png");
        make_with("convert", srgb_conversion(tagged, "default_cmyk.icc", reference));
        const Picture read = decoded(tagged);
        const Picture expected = decoded(reference);
        EXPECT_GT(psnr(read, expected), 38);
        EXPECT_NEAR(darkest_luma(read), darkest_luma(expected), 3);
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

// The PNG of `picture` with `chunks` (whole chunks) after its header.
std::string png_with_chunks(const Picture& picture, const std::string& chunks)
{
    const std::string png = encode_png(picture, std::nullopt);
    constexpr std::size_t kHeaderEnd = 8 + 25; // signature, IHDR
    return png.substr(0, kHeaderEnd) + chunks + png.substr(kHeaderEnd);
}

std::string gamma_chunk(std::uint32_t gamma)
{
    return testing::png_chunk("gAMA", testing::be32(gamma));
}

TEST(ColourProfile, PngsWithAGammaChunkAreBroughtIntoSrgbAsImageMagickConvertsThem)
{
    struct GammaCase {
        const char* name;
        PixelLayout layout;
        std::uint32_t gamma; // as the chunk stores it: the file gamma × 100000
    };
    const std::vector<GammaCase> cases{
        {"RGB, gamma 1/1.8", PixelLayout::Rgb8, 55556},     {"RGB, linear", PixelLayout::Rgb8, 100000},
        {"16-bit RGB, linear", PixelLayout::Rgb16, 100000}, {"grey, gamma 1/1.8", PixelLayout::Grey8, 55556},
        {"grey, linear", PixelLayout::Grey8, 100000},
    };
    const testing::ScratchDir dir;
    const Picture source = decoded(make_source(dir));
    for (const GammaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture plain = convert_picture(source, c.layout);
        const auto file = dir.write("gamma.png", png_with_chunks(plain, gamma_chunk(c.gamma)));
        // ImageMagick reads a linear PNG as linear RGB, and is told so for the others.
        const auto reference = dir / "gamma.srgb.png";
        make_with("convert", {file.native(), "-gamma", std::to_string(c.gamma / 100000.0), "-set", "colorspace", "RGB",
                              "-colorspace", "sRGB", "-depth", "8", reference.native()});
        const Picture read = decoded(file);
        EXPECT_EQ(read.layout, c.layout);
        // The pixels as they are stored are 13 to 25 dB from the reference.
        EXPECT_GT(psnr(read, decoded(reference)), 40);
    }
}

TEST(ColourProfile, PngsWhoseGammaIsSrgbsOrThatSayTheyAreSrgbKeepTheirPixels)
{
    const testing::ScratchDir dir;
    const Picture source = convert_picture(decoded(make_source(dir)), PixelLayout::Rgb8);
    const std::string srgb_chunk = testing::png_chunk("sRGB", std::string(1, '\0'));
    // ImageMagick writes this pair into every PNG of an sRGB picture.
    std::string srgb_primaries;
    for (const std::uint32_t value : {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})
        srgb_primaries += testing::be32(value);
    const std::string magick_chunks = gamma_chunk(45455) + testing::png_chunk("cHRM", srgb_primaries);
    for (const std::string& chunks :
         {gamma_chunk(45455), gamma_chunk(45000), magick_chunks, srgb_chunk + gamma_chunk(100000)}) {
        const Picture read = decode_picture(as_bytes(png_with_chunks(source, chunks)), "png", {}).picture;
        EXPECT_EQ(read.samples, source.samples);
    }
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
