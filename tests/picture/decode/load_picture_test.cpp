/*
 * Makes pictures with outside tools, loads them and checks the layout, size, colours and errors
 * that come back. Most tests start from a scratch directory filled by make_sources, whose pictures
 * are one colour on the left and another on the right; the format table then turns them into each
 * kind of file. Other tests feed hand-built headers, cut files, wrong names and decode options
 * through the same loading calls. The tools must be installed and able to write the formats asked
 * of them, since the files are made while the tests run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_fixtures.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::make_with;
using Rgba = std::array<int, 4>;

constexpr Rgba kRed{200, 30, 60, 255};
constexpr Rgba kBlue{30, 60, 200, 255};
// The alpha sources keep the same two colours at alpha 128. Colours that come back darkened would
// mean that associated alpha had not been divided out.
constexpr Rgba kRedHalf{200, 30, 60, 128};
constexpr Rgba kBlueHalf{30, 60, 200, 128};
// The two colours as ImageMagick's grey (Rec. 709 luma).
constexpr Rgba kRedGrey{68, 68, 68, 255};
// For blue, 0.2126 × 30 + 0.7152 × 60 + 0.0722 × 200 = 63.73, which rounds to 64. The same sum for
// red is 68.31, so 68.
constexpr Rgba kBlueGrey{64, 64, 64, 255};

// Converts to 8-bit RGBA first, so that grey, 16-bit and float pictures can be compared with the
// same expected colours. The whole picture is converted on each call, which is fine for the tiny
// pictures used here.
Rgba pixel_at(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    const Picture rgba = convert_picture(picture, PixelLayout::Rgba8);
    const auto p = rgba.row<std::uint8_t>(y).subspan(std::size_t{x} * 4, 4);
    return {p[0], p[1], p[2], p[3]};
}

// Compares all four channels, alpha included. A channel may differ by the tolerance itself, so a
// tolerance of 0 asks for an exact match.
void expect_near(const Rgba& actual, const Rgba& expected, int tolerance, const std::string& where)
{
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(actual[c] - expected[c]), tolerance) << where << " channel " << c << ": " << actual[c];
}

// Picks which of the two source pictures a case is made from.
enum class Source { Opaque, Alpha };

// One row of the format table: how to make the file, and what loading it must give.
struct FormatCase {
    const char* name;
    const char* file;
    Source source;
    // The tool and its arguments; "IN" and "OUT" stand for the two paths.
    std::vector<std::string> command;
    // The layout the loader itself returns, checked before any conversion to 8-bit.
    PixelLayout layout;
    Rgba left;
    Rgba right;
    // The largest difference allowed in a channel, on the 0 to 255 scale. The lossy cases need up
    // to 12, while many lossless ones ask for 0.
    int tolerance;
};

const std::vector<FormatCase>& format_cases()
{
    // Built on the first call and kept, so the returned reference stays valid. Some layouts say
    // more about the reader than about the source: the opaque GIF, palette TIFF and icon come back
    // with an alpha channel, the grey float TIFF comes back as three channels, and the 10-bit AVIF
    // is widened to 16 bits. A new row needs the layout the loader returns, not the one the tool
    // was asked to write.
    static const std::vector<FormatCase> cases{
        {"jpeg",
         "p.jpg",
         Source::Opaque,
         {"convert", "IN", "-quality", "95", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         10},
        {"jpeg_grey",
         "p.jpg",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "Gray", "-quality", "95", "OUT"},
         PixelLayout::Grey8,
         kRedGrey,
         kBlueGrey,
         4},
        {"jpeg_cmyk",
         "p.jpg",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "CMYK", "-quality", "95", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         12},
        {"png_rgb", "p.png", Source::Opaque, {"convert", "IN", "PNG24:OUT"}, PixelLayout::Rgb8, kRed, kBlue, 0},
        {"png_rgba",
         "p.png",
         Source::Alpha,
         {"convert", "IN", "PNG32:OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         1},
        {"png_rgb16",
         "p.png",
         Source::Opaque,
         {"convert", "IN", "-depth", "16", "PNG48:OUT"},
         PixelLayout::Rgb16,
         kRed,
         kBlue,
         0},
        {"png_rgba16",
         "p.png",
         Source::Alpha,
         {"convert", "IN", "-depth", "16", "PNG64:OUT"},
         PixelLayout::Rgba16,
         kRedHalf,
         kBlueHalf,
         1},
        {"png_palette", "p.png", Source::Opaque, {"convert", "IN", "PNG8:OUT"}, PixelLayout::Rgb8, kRed, kBlue, 0},
        {"png_grey",
         "p.png",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8", "OUT"},
         PixelLayout::Grey8,
         kRedGrey,
         kBlueGrey,
         1},
        {"gif", "p.gif", Source::Opaque, {"convert", "IN", "OUT"}, PixelLayout::Rgba8, kRed, kBlue, 0},
        {"tiff_rgb8",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-compress", "lzw", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         0},
        {"tiff_rgba8", "p.tif", Source::Alpha, {"convert", "IN", "OUT"}, PixelLayout::Rgba8, kRedHalf, kBlueHalf, 1},
        {"tiff_rgba8_associated",
         "p.tif",
         Source::Alpha,
         {"convert", "IN", "-define", "tiff:alpha=associated", "OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         1},
        {"tiff_rgba16_associated",
         "p.tif",
         Source::Alpha,
         {"convert", "IN", "-depth", "16", "-define", "tiff:alpha=associated", "OUT"},
         PixelLayout::Rgba16,
         kRedHalf,
         kBlueHalf,
         1},
        {"tiff_grey8",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "Gray", "-depth", "8", "OUT"},
         PixelLayout::Grey8,
         kRedGrey,
         kBlueGrey,
         1},
        {"tiff_rgb16",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-depth", "16", "OUT"},
         PixelLayout::Rgb16,
         kRed,
         kBlue,
         0},
        {"tiff_float",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-depth", "32", "-define", "quantum:format=floating-point", "OUT"},
         PixelLayout::RgbF32,
         kRed,
         kBlue,
         1},
        {"tiff_float_alpha",
         "p.tif",
         Source::Alpha,
         {"convert", "IN", "-depth", "32", "-define", "quantum:format=floating-point", "OUT"},
         PixelLayout::RgbaF32,
         kRedHalf,
         kBlueHalf,
         1},
        {"tiff_float_grey",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "Gray", "-depth", "32", "-define", "quantum:format=floating-point", "OUT"},
         PixelLayout::RgbF32,
         kRedGrey,
         kBlueGrey,
         1},
        {"tiff_palette",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-type", "Palette", "OUT"},
         PixelLayout::Rgba8,
         kRed,
         kBlue,
         0},
        {"tiff_cmyk",
         "p.tif",
         Source::Opaque,
         {"convert", "IN", "-colorspace", "CMYK", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         2},
        {"tiff_tiled_alpha",
         "p.tif",
         Source::Alpha,
         {"convert", "IN", "-define", "tiff:tile-geometry=16x16", "OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         2},
        {"webp_lossless",
         "p.webp",
         Source::Opaque,
         {"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         0},
        {"webp_alpha",
         "p.webp",
         Source::Alpha,
         {"cwebp", "-quiet", "-lossless", "-exact", "IN", "-o", "OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         1},
        {"webp_lossy",
         "p.webp",
         Source::Opaque,
         {"cwebp", "-quiet", "-q", "95", "IN", "-o", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         12},
        {"bmp24",
         "p.bmp",
         Source::Opaque,
         {"convert", "IN", "-type", "TrueColor", "BMP3:OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         0},
        {"bmp32_alpha",
         "p.bmp",
         Source::Alpha,
         {"convert", "IN", "BMP:OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         1},
        {"bmp565",
         "p.bmp",
         Source::Opaque,
         {"convert", "IN", "-type", "TrueColor", "-define", "bmp:subtype=RGB565", "BMP:OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         5},
        {"bmp555",
         "p.bmp",
         Source::Opaque,
         {"convert", "IN", "-type", "TrueColor", "-define", "bmp:subtype=RGB555", "BMP:OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         5},
        {"bmp4", "p.bmp", Source::Opaque, {"convert", "IN", "BMP:OUT"}, PixelLayout::Rgb8, kRed, kBlue, 0},
        {"bmp8",
         "p.bmp",
         Source::Opaque,
         {"convert", "IN", "-type", "Palette", "-colors", "200", "BMP3:OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         0},
        {"bmp_rle8",
         "p.bmp",
         Source::Opaque,
         {"convert", "IN", "-type", "Palette", "-compress", "RLE", "BMP3:OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         0},
        {"ico", "p.ico", Source::Opaque, {"convert", "IN", "OUT"}, PixelLayout::Rgba8, kRed, kBlue, 0},
        {"ico_alpha", "p.ico", Source::Alpha, {"convert", "IN", "OUT"}, PixelLayout::Rgba8, kRedHalf, kBlueHalf, 1},
        {"avif", "p.avif", Source::Opaque, {"avifenc", "-s", "10", "IN", "OUT"}, PixelLayout::Rgb8, kRed, kBlue, 12},
        {"avif_alpha",
         "p.avif",
         Source::Alpha,
         {"avifenc", "-s", "10", "IN", "OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         12},
        {"avif_10bit",
         "p.avif",
         Source::Opaque,
         {"avifenc", "-s", "10", "-d", "10", "IN", "OUT"},
         PixelLayout::Rgb16,
         kRed,
         kBlue,
         12},
        {"heic",
         "p.heic",
         Source::Opaque,
         {"heif-enc", "-q", "95", "IN", "-o", "OUT"},
         PixelLayout::Rgb8,
         kRed,
         kBlue,
         12},
        {"heic_alpha",
         "p.heic",
         Source::Alpha,
         {"heif-enc", "-q", "95", "IN", "-o", "OUT"},
         PixelLayout::Rgba8,
         kRedHalf,
         kBlueHalf,
         12},
    };
    return cases;
}

// Makes the case's file from the matching source picture.
std::filesystem::path make_case(const FormatCase& c, const testing::ScratchDir& dir,
                                const testing::SourcePictures& sources)
{
    // Many cases share a file name such as p.tif, so a later case overwrites the file of an
    // earlier one. Each file has to be loaded before the next one is made.
    const std::filesystem::path out = dir / c.file;
    const std::filesystem::path& in = c.source == Source::Opaque ? sources.opaque : sources.alpha;
    std::vector<std::string> args;
    // Starts at 1 because the first word of the command is the program, which is passed to
    // make_with separately.
    for (std::size_t i = 1; i < c.command.size(); ++i) {
        std::string arg = c.command[i];
        if (arg == "IN") arg = in.native();
        // OUT is replaced inside an argument as well, because ImageMagick takes a format prefix:
        // PNG24:OUT becomes PNG24: followed by the path. IN is replaced only where it is the whole
        // argument.
        if (const auto at = arg.find("OUT"); at != std::string::npos) arg.replace(at, 3, out.native());
        args.push_back(arg);
    }
    make_with(c.command[0], args);
    return out;
}

TEST(LoadPicture, EveryFormatDecodesToItsLayoutSizeAndColours)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    for (const FormatCase& c : format_cases()) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = make_case(c, dir, sources);
        // A fatal assertion in a helper leaves just that helper, so the test has to look for one
        // itself before it loads a file that may not exist.
        if (::testing::Test::HasFatalFailure()) return;
        const DecodedPicture decoded = load_picture_file(file, {});
        EXPECT_EQ(decoded.picture.layout, c.layout);
        EXPECT_EQ(decoded.picture.width, 16u);
        EXPECT_EQ(decoded.picture.height, 8u);
        EXPECT_EQ(decoded.orientation, Orientation::Normal);
        // Columns 2 and 13 of 16 lie well away from the middle, where lossy formats may blend the
        // two colours.
        expect_near(pixel_at(decoded.picture, 2, 4), c.left, c.tolerance, "left");
        expect_near(pixel_at(decoded.picture, 13, 4), c.right, c.tolerance, "right");
    }
}

// Writes the same bytes under another name, so that the name is the one thing that differs from
// the original.
std::filesystem::path copy_as(const std::filesystem::path& from, const testing::ScratchDir& dir,
                              const std::string& name)
{
    return dir.write(name, testing::read_file(from));
}

TEST(LoadPicture, RecognisesFilesByTheirBytesAndReadsAvifAndHeifOnlyByName)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    make_with("convert", {sources.opaque.native(), (dir / "p.jpg").native()});
    make_with("heif-enc", {sources.opaque.native(), "-o", (dir / "p.heic").native()});
    // The AVIF is made from the picture with alpha and the HEIC from the opaque one, so the two
    // give different layouts when loaded.
    make_with("avifenc", {"-s", "10", sources.alpha.native(), (dir / "p.avif").native()});

    // A JPEG under a PNG name loads, and so does one without any extension.
    EXPECT_EQ(load_picture_file(copy_as(dir / "p.jpg", dir, "named.png"), {}).picture.layout, PixelLayout::Rgb8);
    EXPECT_EQ(load_picture_file(copy_as(dir / "p.jpg", dir, "noext"), {}).picture.layout, PixelLayout::Rgb8);
    // The container names are compared in lower case, and an AVIF named .heic still reads as AVIF.
    EXPECT_EQ(load_picture_file(copy_as(dir / "p.heic", dir, "UPPER.HEIC"), {}).picture.width, 16u);
    EXPECT_EQ(load_picture_file(copy_as(dir / "p.heic", dir, "other.heif"), {}).picture.width, 16u);
    // The Rgba8 layout shows that the alpha picture was read in full, although the name promises
    // HEIC.
    EXPECT_EQ(load_picture_file(copy_as(dir / "p.avif", dir, "swapped.heic"), {}).picture.layout, PixelLayout::Rgba8);

    // A HEIC file under a JPEG name goes to the JPEG reader, which refuses it.
    try {
        load_picture_file(copy_as(dir / "p.heic", dir, "photo.jpg"), {});
        FAIL() << "a HEIC named .jpg loaded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
        // The message has to name the JPEG reader, which shows that the extension sent the file
        // there.
        EXPECT_NE(std::string(error.what()).find("JPEG"), std::string::npos) << error.what();
    }
}

TEST(LoadPicture, RefusesWhatItCannotReadWithTheRightError)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    const std::string png = testing::read_file(sources.opaque);
    make_with("convert", {sources.opaque.native(), (dir / "p.jpg").native()});
    make_with("convert", {sources.opaque.native(), (dir / "p.gif").native()});
    make_with("cwebp", {"-quiet", sources.opaque.native(), "-o", (dir / "p.webp").native()});
    make_with("convert", {sources.opaque.native(), "-compress", "lzw", (dir / "p.tif").native()});
    make_with("convert", {sources.opaque.native(), "-type", "TrueColor", "BMP3:" + (dir / "p.bmp").native()});
    make_with("avifenc", {"-s", "10", sources.opaque.native(), (dir / "p.avif").native()});

    // The name matters as much as the bytes, since its extension can decide which reader gets the
    // file.
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected_text;
    };
    // The first and last entries are both plain text, but the .avif name sends the last to the
    // container reader, whose message gives the path. The empty file has no bytes to recognise, so
    // the PNG in its message comes from the name.
    std::vector<Case> cases{
        {"text.txt", "hello, this is text", "not a picture format the image tools read"},
        {"empty.png", "", "could not read the PNG picture"},
        {"garbage.avif", "not a container at all", "could not read " + (dir / "garbage.avif").native()},
    };
    // Each format cut short inside its pixel data (a TIFF keeps its directory at the end).
    const std::vector<std::pair<const char*, std::size_t>> cuts{{"p.png", 20},  {"p.jpg", 4},  {"p.gif", 20},
                                                                {"p.webp", 20}, {"p.bmp", 20}, {"p.avif", 20}};
    // The number is how many bytes to drop from the end. A JPEG ends with a two-byte marker, so
    // dropping 4 also takes the last two bytes before it.
    for (const auto& [name, drop] : cuts) {
        const std::string whole = testing::read_file(dir / name);
        cases.push_back({std::string("cut-") + name, whole.substr(0, whole.size() - drop), "could not read"});
    }
    // The first 8 bytes of a TIFF point to its directory. Keeping just 20 bytes leaves that
    // pointer leading past the end.
    cases.push_back({"cut-p.tif", testing::read_file(dir / "p.tif").substr(0, 20), "could not read the TIFF"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved under the case's own name, so that the extension takes part as it would for a
        // user's file.
        const std::filesystem::path file = dir.write(c.name, c.bytes);
        try {
            load_picture_file(file, {});
            ADD_FAILURE() << "loaded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.expected_text), std::string::npos) << error.what();
        }
    }

    // A file that is not there is an Io error, unlike the unreadable contents above, which are
    // Unsupported.
    try {
        load_picture_file(dir / "missing.png", {});
        FAIL() << "a missing file loaded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
}

// Headers that declare enormous pictures over a few bytes: refused from the header,
// before any pixel buffer exists (a 10000 × 10000 bitmap would need 300 MB).
TEST(LoadPicture, RefusesDecompressionBombsFromTheirHeaders)
{
    using testing::be32;
    using testing::le16;
    using testing::le32;
    // The strings with zero bytes are given their length, because a plain literal would stop at
    // the first zero. The header declares 100000 × 100000, or 10 billion pixels, at 8 bits and
    // colour type 2, which is RGB.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) +
                            testing::png_chunk("IHDR", be32(100000) + be32(100000) + std::string("\x08\x02\0\0\0", 5)) +
                            testing::png_chunk("IDAT", std::string("\x78\x9C\x03\0\0\0\0\x01", 8)) +
                            testing::png_chunk("IEND", "");
    // The two headers take 14 + 40 = 54 bytes, which is the row offset written here. Just 64 bytes
    // of rows follow, whatever size is declared.
    const auto bmp = [](std::uint32_t width, std::uint32_t height) {
        return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) + le16(24) +
               le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + std::string(64, '\0');
    };
    // The flag byte 0x80 announces a colour table of two entries, which are the six zero bytes.
    // The comma then opens the first frame, declared as 60000 × 60000 like the screen.
    const std::string gif = std::string("GIF89a", 6) + le16(60000) + le16(60000) + std::string("\x80\0\0", 3) +
                            std::string(6, '\0') + std::string(",\0\0\0\0", 5) + le16(60000) + le16(60000) +
                            std::string("\0\x02\x02\x44\x01\0;", 8);
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    // The 10000 × 10000 bitmap has 100 million pixels and passes the size limit, so it must fail
    // on its missing rows instead. That is why its expected text differs from the others.
    const std::vector<Case> cases{
        {"png", png, "too large"},
        {"bmp", bmp(100000, 100000), "too large"},
        {"bmp_under_cap", bmp(10000, 10000), "ends too early"},
        {"gif", gif, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The bytes go in without a file or an extension, so the signature alone picks the
            // reader.
            decode_picture({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, "", {});
            ADD_FAILURE() << "decoded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
    }
}

// The canvas a GIF decodes to is known from its first bytes, a first frame beyond the
// declared screen included; bytes that end before that frame tell nothing.
TEST(LoadPicture, TellsTheCanvasOfAGifWithoutDecodingIt)
{
    using testing::le16;
    // The screen is declared as 16 × 16 but the frame as 300 × 200 from the corner, so the canvas
    // has to grow to the frame.
    const std::string gif = std::string("GIF89a", 6) + le16(16) + le16(16) + std::string("\x80\0\0", 3) +
                            std::string(6, '\0') + std::string(",\0\0\0\0", 5) + le16(300) + le16(200) +
                            std::string("\0\x02\x02\x44\x01\0;", 8);
    const auto canvas = gif_canvas_size({reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size()});
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width, 300U);
    EXPECT_EQ(canvas->height, 200U);
    // The header takes 13 bytes and the colour table 6, so 20 bytes end right after the comma that
    // opens the frame, before its size.
    EXPECT_FALSE(gif_canvas_size({reinterpret_cast<const std::uint8_t*>(gif.data()), 20}));
}

// libjpeg-turbo's own tools refuse progressive files of more than 500 scans: each scan
// is a pass over the whole picture, and this 1 MB file of 25,000 takes a core for half
// a minute.
TEST(LoadPicture, RefusesAJpegOfTooManyScans)
{
    const auto jpeg = std::filesystem::path(RUVO_TEST_FIXTURES_DIR) / "picture" / "jpeg-4000-25k-scans.jpg";
    try {
        load_picture_file(jpeg, {});
        ADD_FAILURE() << "decoded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
        // The whole payload is compared rather than searched, so a change to the limit or the
        // wording has to be made here too.
        EXPECT_EQ(error.payload(), "could not read the JPEG picture (it has more than 500 progressive scans)");
    }
}

// A cancel ends a JPEG decode between its rows, progressive or not; the first poll comes
// once the header is read.
TEST(LoadPicture, AJpegDecodeStopsWhenCancelled)
{
    const testing::ScratchDir dir;
    const auto baseline = dir / "baseline.jpg";
    const auto progressive = dir / "progressive.jpg";
    make_with("convert", {"-size", "640x480", "plasma:", baseline.native()});
    // Made from the baseline file, so both files show the same picture and differ in how the scans
    // are stored.
    make_with("convert", {baseline.native(), "-interlace", "JPEG", progressive.native()});
    for (const auto& jpeg : {baseline, progressive}) {
        SCOPED_TRACE(jpeg.filename().string());
        // Counted afresh for each file. The callback holds a reference to it, so the counter is
        // declared before the options that use it.
        int polls = 0;
        DecodeOptions options;
        // Answers false three times and true on the fourth call, so the decode is already under
        // way when it is told to stop.
        options.cancelled = [&polls] { return ++polls > 3; };
        try {
            load_picture_file(jpeg, options);
            ADD_FAILURE() << "decoded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
        }
        // Exactly four calls means that the decoder stopped at the first true and did not ask
        // again.
        EXPECT_EQ(polls, 4);
        // The same file with a callback that never cancels must load in full, which rules out a
        // broken file as the reason for the error above.
        options.cancelled = [] { return false; };
        EXPECT_EQ(load_picture_file(jpeg, options).picture.width, 640U);
    }
}

// A JPEG decoded smaller has its sides divided by the factor asked for, rounded up; the
// shrink is asked for with the file's size and orientation.
TEST(LoadPicture, AJpegIsDecodedSmallerWhenAsked)
{
    const testing::ScratchDir dir;
    const auto jpeg = dir / "p.jpg";
    make_with("convert", {"-size", "643x480", "plasma:", jpeg.native()});
    // Filled in by the callback. It would stay empty, and fail the comparison below, if the shrink
    // were never asked for.
    std::vector<std::uint32_t> asked;
    DecodeOptions options;
    // The orientation is stored as a plain number, so that the three arguments can be compared as
    // one list. The returned 4 is the factor to divide the sides by.
    options.jpeg_shrink = [&asked](std::uint32_t width, std::uint32_t height, Orientation orientation) {
        asked = {width, height, static_cast<std::uint32_t>(orientation)};
        return 4U;
    };
    const Picture picture = load_picture_file(jpeg, options).picture;
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{643, 480, 1}));
    // 643 / 4 = 160.75, which rounds up to 161, while 480 / 4 is exactly 120. The odd width is
    // there to tell rounding up from cutting off.
    EXPECT_EQ(picture.width, 161U);
    EXPECT_EQ(picture.height, 120U);
}

TEST(LoadPicture, TransparentColoursOfPalettesBecomeAlpha)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    // Both files are made from the source whose right side is transparent. The PNG8 prefix asks
    // for a palette, so the transparency has to come through a palette entry in either format.
    make_with("convert", {sources.clear.native(), (dir / "clear.gif").native()});
    make_with("convert", {sources.clear.native(), "PNG8:" + (dir / "clear.png").native()});
    for (const char* name : {"clear.gif", "clear.png"}) {
        SCOPED_TRACE(name);
        const Picture picture = load_picture_file(dir / name, {}).picture;
        EXPECT_EQ(picture.layout, PixelLayout::Rgba8);
        EXPECT_EQ(pixel_at(picture, 2, 4), kRed);
        // Just the alpha is checked here, because the colour stored under a fully transparent
        // pixel is not seen and may differ between the tools' formats.
        EXPECT_EQ(pixel_at(picture, 13, 4)[3], 0);
    }
}

} // namespace
} // namespace ruvo
