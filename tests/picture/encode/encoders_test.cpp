/*
 * Encodes small synthetic pictures in each tested format and checks the bytes from outside, with
 * command-line tools, a JPEG decoder or a direct look at the container's fields. The lossless
 * tests compare raw samples, while the others check properties such as alpha, chroma subsampling,
 * bit depth and the embedded EXIF block. Further tests cover how the smallest JPEG is chosen under
 * a size limit and how refused sizes and codec failures turn into an EngineError. Pictures come
 * from gradient_picture or a fixed-seed noise generator, so their input samples are the same on
 * every run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "picture/decode.h"
#include "picture/encode/avif.h"
#include "picture/encode/bmp.h"
#include "picture/encode/encode_fixtures.h"
#include "picture/encode/ico.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"
#include "picture/encode/tiff.h"
#include "picture/encode/webp.h"

namespace ruvo
{
namespace
{

using testing::exif_block;
using testing::gradient_picture;
using testing::identify;
using testing::run_tool;

using Encoder = std::function<std::string(const Picture&)>;

// The raw 8- or 16-bit samples ImageMagick reads back from a file.
std::string samples_read_back(const testing::ScratchDir& dir, const std::string& bytes, const std::string& extension,
                              const std::string& raw_format, int depth)
{
    const auto path = dir.write("back." + extension, bytes);
    // The raw samples go to standard output. Low byte first matches how a little-endian machine
    // holds 16-bit samples in memory, which is what raw_bytes() returns.
    return run_tool("convert", {path.native(), "-depth", std::to_string(depth), "-endian", "LSB", raw_format + ":-"})
        .out;
}

template <typename T> std::string raw_bytes(const Picture& picture)
{
    // T must be the layout's sample type. The bytes are comparable with ImageMagick's output
    // because the samples lie row after row without padding.
    const auto data = picture.data<T>();
    return {reinterpret_cast<const char*>(data.data()), data.size_bytes()};
}

TEST(PictureEncoders, KeepAlphaExactlyWhenThePictureHasIt)
{
    const testing::ScratchDir dir;
    struct Case {
        std::string extension;
        Encoder encode;
        PixelLayout layout;
        std::string channels;
    };
    // encode_webp also takes a quality and an EXIF block, so it needs a wrapper to fit Encoder;
    // the TIFF and ICO encoders fit as they are.
    const Encoder webp = [](const Picture& p) { return encode_webp(p, 80, std::nullopt); };
    const Case cases[] = {
        {"webp", webp, PixelLayout::Rgb8, "srgb"},        {"webp", webp, PixelLayout::Rgba8, "srgba"},
        {"tiff", encode_tiff, PixelLayout::Rgb8, "srgb"}, {"tiff", encode_tiff, PixelLayout::Rgba8, "srgba"},
        {"ico", encode_ico, PixelLayout::Rgba8, "srgba"},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.encode(gradient_picture(37, 21, c.layout));
        // ImageMagick names the channels "srgba" when the file has alpha and "srgb" when it has
        // none, so one string checks the size and the alpha.
        EXPECT_EQ(identify(dir, bytes, c.extension, "%w %h %[channels]"), "37 21 " + c.channels) << c.extension;
    }
}

TEST(PictureEncoders, AvifIsEightBitFullChromaAndKeepsAlphaWhenThePictureHasIt)
{
    const testing::ScratchDir dir;
    for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
        const auto path = dir.write("picture.avif", encode_avif(gradient_picture(37, 21, layout), 60, std::nullopt));
        const std::string info = run_tool("avifdec", {"--info", path.native()}).out;
        // The labels are matched with their padding, so these checks depend on the exact layout of
        // avifdec's output.
        EXPECT_NE(info.find("Resolution     : 37x21"), std::string::npos) << info;
        EXPECT_NE(info.find("Bit Depth      : 8"), std::string::npos) << info;
        EXPECT_NE(info.find("Format         : YUV444"), std::string::npos) << info;
        // Alpha is inferred from the missing "Absent" line, so any other wording after the label
        // counts as present.
        const bool alpha = info.find("Alpha          : Absent") == std::string::npos;
        EXPECT_EQ(alpha, layout == PixelLayout::Rgba8) << info;
    }
}

TEST(PictureEncoders, LosslessFormatsGiveBackEverySample)
{
    const testing::ScratchDir dir;
    struct Case {
        std::string extension;
        Encoder encode;
        PixelLayout layout;
        std::string raw_format;
    };
    const Encoder png = [](const Picture& p) { return encode_png(p, std::nullopt); };
    const Case cases[] = {
        // An odd width, so BMP rows need padding.
        {"bmp", encode_bmp, PixelLayout::Rgb8, "rgb"},     {"tiff", encode_tiff, PixelLayout::Rgb8, "rgb"},
        {"tiff", encode_tiff, PixelLayout::Rgba8, "rgba"}, {"png", png, PixelLayout::Rgba8, "rgba"},
        {"png", png, PixelLayout::Rgb16, "rgb"},           {"png", png, PixelLayout::Grey16, "gray"},
        {"ico", encode_ico, PixelLayout::Rgba8, "rgba"},
    };
    for (const Case& c : cases) {
        // Thirteen RGB pixels take 39 bytes, one short of the multiple of four that BMP rows are
        // padded to.
        const Picture picture = gradient_picture(13, 7, c.layout);
        // The sample width picks both the type read from memory and the depth asked of
        // ImageMagick; the two must agree or the byte counts differ. The table holds 8- and 16-bit
        // layouts, the two cases handled here.
        const bool wide = layout_sample_type(c.layout) == SampleType::U16;
        const std::string expected = wide ? raw_bytes<std::uint16_t>(picture) : raw_bytes<std::uint8_t>(picture);
        EXPECT_EQ(samples_read_back(dir, c.encode(picture), c.extension, c.raw_format, wide ? 16 : 8), expected)
            << c.extension << " " << c.raw_format;
    }
}

TEST(PictureEncoders, PngIsWrittenAtTheDefaultLevelWithTheExifBlockInItsOwnChunk)
{
    const Picture picture = gradient_picture(64, 64, PixelLayout::Rgb8);
    const std::string with_exif = encode_png(picture, exif_block());
    EXPECT_EQ(testing::png_chunk(with_exif, "eXIf"), exif_block());
    // The compressed stream starts in the first IDAT chunk, with a two-byte zlib header. The level
    // sits in the top two bits of the second byte: 0x9C >> 6 is 2, while 0x01 >> 6 is 0.
    const auto idat = testing::png_chunk(with_exif, "IDAT");
    ASSERT_TRUE(idat.has_value());
    // The zlib header's level field: 2 is the default level (6), 0 the fastest.
    EXPECT_EQ(static_cast<unsigned char>(idat->at(1)) >> 6, 2);
    EXPECT_FALSE(testing::png_chunk(encode_png(picture, std::nullopt), "eXIf").has_value());

    // ImageMagick 6 skips eXIf; libvips reads it.
    const testing::ScratchDir dir;
    const auto path = dir.write("exif.png", with_exif);
    EXPECT_EQ(run_tool("vipsheader", {"-f", "orientation", path.native()}).out, "6\n");
}

TEST(PictureEncoders, JpegCarriesTheExifBlockInAnApp1SegmentReadersFind)
{
    const Picture picture = gradient_picture(16, 16, PixelLayout::Rgb8);
    const std::string bytes = encode_jpeg(picture, 90, exif_block());
    const std::size_t app1 = bytes.find("\xFF\xE1");
    ASSERT_NE(app1, std::string::npos);
    const std::string body = std::string("Exif\0\0", 6) + exif_block();
    // The length is big-endian and includes its own two bytes. The 26-byte block and 6-byte prefix
    // make a 32-byte body, so the field holds 34, and the body starts 4 bytes after the marker.
    const std::size_t length =
        static_cast<unsigned char>(bytes[app1 + 2]) << 8 | static_cast<unsigned char>(bytes[app1 + 3]);
    EXPECT_EQ(length, body.size() + 2);
    EXPECT_EQ(bytes.substr(app1 + 4, body.size()), body);

    const testing::ScratchDir dir;
    EXPECT_EQ(identify(dir, bytes, "jpg", "%w %h %[EXIF:Orientation]"), "16 16 6");
    EXPECT_EQ(encode_jpeg(picture, 90, std::nullopt).find("Exif"), std::string::npos);
}

// The summed length of the JPEG's DHT segments (the Huffman tables), read up to the scan.
std::size_t huffman_table_bytes(const std::string& jpeg)
{
    std::size_t total = 0;
    // Starts behind the two-byte start-of-image marker and expects a marker at each step; anything
    // else ends the walk.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == '\xFF';) {
        const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        const std::size_t length =
            std::size_t{static_cast<std::uint8_t>(jpeg[at + 2])} << 8 | static_cast<std::uint8_t>(jpeg[at + 3]);
        if (marker == 0xC4) total += length;
        // Entropy-coded data follows the scan header and has no length to skip by, so the walk
        // cannot go on. Tables placed after the first scan are not counted.
        if (marker == 0xDA) break;
        // The length excludes the two marker bytes, so they are added to reach the next segment.
        at += 2 + length;
    }
    return total;
}

TEST(PictureEncoders, JpegSubsamplesColourBelowQuality90AndOptimisesItsHuffmanTables)
{
    const Picture picture = gradient_picture(64, 48, PixelLayout::Rgb8);
    // The rows at 89 and 90 pin the exact switch to full colour resolution; 1 and 100 cover the
    // ends.
    const struct {
        int quality;
        bool subsampled;
    } cases[] = {{1, true}, {85, true}, {89, true}, {90, false}, {100, false}};
    for (const auto& c : cases) {
        const std::string bytes = encode_jpeg(picture, c.quality, std::nullopt);
        const auto decoded = testing::decode_jpeg(bytes);
        EXPECT_EQ(decoded.subsampled, c.subsampled) << c.quality;
        EXPECT_TRUE(decoded.baseline) << c.quality;
        // The standard tables hold codes for all 2 × 174 symbols (about 420 bytes of
        // DHT segments); tables made for one smooth picture list far fewer.
        EXPECT_LT(huffman_table_bytes(bytes), 300u) << c.quality;
    }
}

TEST(PictureEncoders, JpegWritesGreyAsOneComponent)
{
    const testing::ScratchDir dir;
    // Quality 65 would subsample a colour picture, but a single component has no chroma to reduce,
    // so the factor stays 1x1.
    EXPECT_EQ(identify(dir, encode_jpeg(gradient_picture(64, 48, PixelLayout::Grey8), 65, std::nullopt), "jpg",
                       "%[colorspace] %[jpeg:sampling-factor]"),
              "Gray 1x1");
}

// Strong scanner grain: noise that progressive scans store in fewer bytes.
Picture grainy_grey(std::uint32_t width, std::uint32_t height)
{
    Picture picture = Picture::blank(width, height, PixelLayout::Grey8);
    // The fixed seed repeats the same noise on every run, so the size comparisons are stable. The
    // multiplication wraps modulo 2^32, which is well defined for unsigned values.
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : picture.data<std::uint8_t>()) {
        state = state * 1664525U + 1013904223U;
        // The top six bits give 0 to 63, so samples run from 160 to 223 and never overflow a byte.
        // A linear congruential generator's high bits are also its less regular ones.
        sample = static_cast<std::uint8_t>(160 + (state >> 26));
    }
    return picture;
}

TEST(PictureEncoders, SmallestJpegDecodesToTheBaselinePixelsAndIsProgressiveOnlyWhereThatIsSmaller)
{
    const struct {
        const char* name;
        Picture picture;
        bool progressive;
    } cases[] = {
        {"grainy grey", grainy_grey(256, 256), true},
        {"small smooth colour", gradient_picture(64, 48, PixelLayout::Rgb8), false},
    };
    for (const auto& c : cases) {
        const std::string baseline = encode_jpeg(c.picture, 45, std::nullopt);
        // No size limit is given here, so a result is expected; value() throws if there is none.
        const std::string smallest = encode_smallest_jpeg(c.picture, 45).value();
        const auto decoded = testing::decode_jpeg(smallest);
        // Progressive and baseline files store the same quantized coefficients in a different
        // order, so at equal quality the decoded pixels must match exactly.
        EXPECT_EQ(decoded.pixels, testing::decode_jpeg(baseline).pixels) << c.name;
        EXPECT_EQ(decoded.baseline, !c.progressive) << c.name;
        if (c.progressive) {
            EXPECT_LT(smallest.size(), baseline.size()) << c.name;
        } else {
            // Where baseline wins, the result must be the very bytes that encode_jpeg writes.
            EXPECT_EQ(smallest, baseline) << c.name;
        }
        // None where it would not be below the size it has to beat.
        EXPECT_FALSE(encode_smallest_jpeg(c.picture, 45, smallest.size())) << c.name;
        // The limit is exclusive: a file of n bytes is refused for a limit of n and returned for n
        // + 1.
        EXPECT_EQ(encode_smallest_jpeg(c.picture, 45, smallest.size() + 1), smallest) << c.name;
    }
}

// A large picture's JPEG is estimated from a sample of its rows first: one clearly too
// large is not encoded whole, one that could pay is written in the layout its sample
// shows smallest, decoding to the baseline's pixels.
TEST(PictureEncoders, SmallestJpegOfALargePictureIsWrittenWhereItCouldPay)
{
    // At 1024 × 1100 this is over 1.1 million samples, against 65536 for the grainy picture in the
    // test above.
    const Picture large = grainy_grey(1024, 1100);
    const std::string smallest = encode_smallest_jpeg(large, 45).value();
    const std::string baseline = encode_jpeg(large, 45, std::nullopt);
    const auto decoded = testing::decode_jpeg(smallest);
    EXPECT_EQ(decoded.pixels, testing::decode_jpeg(baseline).pixels);
    EXPECT_FALSE(decoded.baseline);
    EXPECT_LT(smallest.size(), baseline.size());
    // A limit one byte above the result must not be rejected by the estimate, and the limit must
    // not change the bytes written.
    EXPECT_EQ(encode_smallest_jpeg(large, 45, smallest.size() + 1), smallest);
    // An eighth of the achievable size is far out of reach, so the answer has to be no result.
    EXPECT_FALSE(encode_smallest_jpeg(large, 45, smallest.size() / 8));
}

TEST(PictureEncoders, AvifCarriesTheExifBlock)
{
    const testing::ScratchDir dir;
    const auto path =
        dir.write("exif.avif", encode_avif(gradient_picture(16, 16, PixelLayout::Rgb8), 60, exif_block()));
    const std::string info = run_tool("avifdec", {"--info", path.native()}).out;
    EXPECT_NE(info.find("Exif Metadata  : Present"), std::string::npos) << info;
    // Finding the block byte for byte shows that it is stored unchanged, which avifdec's "Present"
    // alone would not.
    EXPECT_NE(testing::read_file(path).find(exif_block()), std::string::npos);
}

TEST(PictureEncoders, WebpCarriesTheExifBlockInItsOwnChunkAndKeepsAlpha)
{
    const testing::ScratchDir dir;
    for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
        // Both layouts are tried with a block, so the metadata is checked with and without an
        // alpha channel beside it.
        const auto path = dir.write("exif.webp", encode_webp(gradient_picture(37, 21, layout), 80, exif_block()));
        const auto block = dir / "block.exif";
        run_tool("webpmux", {"-get", "exif", path.native(), "-o", block.native()});
        EXPECT_EQ(testing::read_file(block), exif_block());
        const std::string channels = layout == PixelLayout::Rgba8 ? "srgba" : "srgb";
        EXPECT_EQ(identify(dir, testing::read_file(path), "webp", "%w %h %[channels]"), "37 21 " + channels);
    }
}

TEST(PictureEncoders, AvifQualityMapsOntoTheQuantizerScale)
{
    // The scale runs backwards, from 0 for the best quality to 63 for the worst. The expected
    // values fit (100 - quality) × 63 / 100, rounded: 90 gives 6.3 and so 6, 50 gives 31.5 and so
    // 32.
    const std::pair<int, int> cases[] = {{100, 0}, {90, 6}, {50, 32}, {1, 62}, {0, 63}};
    for (const auto& [quality, quantizer] : cases)
        EXPECT_EQ(avif_quantizer(quality), quantizer) << quality;
}

TEST(PictureEncoders, IconsTakeOneTo256PixelsASide)
{
    const testing::ScratchDir dir;
    // A six-byte header comes first, so bytes 6 and 7 are the first entry's width and height, each
    // too narrow to hold 256.
    const std::string biggest = encode_ico(gradient_picture(256, 256, PixelLayout::Rgba8));
    // The format writes a side of 256 as 0.
    EXPECT_EQ(biggest.substr(6, 2), std::string("\0\0", 2));
    EXPECT_EQ(identify(dir, biggest, "ico", "%w %h"), "256 256");

    // Each row breaks the limit on one side while the other is fine, so the message must name the
    // right side.
    const std::tuple<std::uint32_t, std::uint32_t, std::string> refused[] = {
        {257, 10, "the image width must be `1..=256`, got 257"},
        {10, 300, "the image height must be `1..=256`, got 300"},
    };
    for (const auto& [width, height, text] : refused) {
        try {
            encode_ico(gradient_picture(width, height, PixelLayout::Rgba8));
            // ADD_FAILURE records the failure without leaving the test, so the remaining rows
            // still run.
            ADD_FAILURE() << "encoded an icon " << width << " x " << height;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Message);
            EXPECT_EQ(std::string(error.what()), text);
        }
    }
}

TEST(PictureEncoders, CodecFailuresBecomeMessagesWithTheCodecText)
{
    // WebP allows at most 16383 pixels a side, so this is one too many. The JPEG width of 65501
    // would still fit the format's 16-bit field, so that refusal comes from a lower limit in the
    // encoder.
    const Picture too_wide_for_webp = Picture::blank(16384, 1, PixelLayout::Rgb8);
    const Picture too_wide_for_jpeg = Picture::blank(65501, 1, PixelLayout::Rgb8);
    // A JPEG segment's length field is 16 bits wide, so 70000 bytes cannot fit in one APP1
    // segment.
    const std::string too_long_exif(70000, 'x');
    // The lambdas capture the pictures and the block by reference and run within this scope, while
    // those are still alive.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { encode_webp(too_wide_for_webp, 80, std::nullopt); }, "WebP encoding failed: "},
        {[&] { encode_jpeg(too_wide_for_jpeg, 80, std::nullopt); }, "JPEG encoding failed: "},
        {[&] { encode_jpeg(gradient_picture(8, 8, PixelLayout::Rgb8), 80, too_long_exif); }, "JPEG encoding failed: "},
    };
    for (const auto& [encode, prefix] : cases) {
        try {
            encode();
            ADD_FAILURE() << "no error for " << prefix;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Message);
            EXPECT_TRUE(std::string(error.what()).starts_with(prefix)) << error.what();
            // The prefix alone is not enough: some text from the codec has to follow it.
            EXPECT_GT(std::string(error.what()).size(), prefix.size()) << error.what();
        }
    }
}

} // namespace
} // namespace ruvo
