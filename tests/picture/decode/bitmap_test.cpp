/*
 * Builds BMP and ICO files byte by byte and checks the pixels or the error that decoding them
 * gives. Small helpers write headers, palettes and rows; bmp_file and icon_file join them and work
 * out the offsets, so a case states just what is special about it. The files go to the decoder
 * straight from memory, except that the icon with a PNG inside borrows its image from a generated
 * source picture.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/error.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_fixtures.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::le16;
using testing::le32;
using Rgba = std::array<int, 4>;

// An info header (40 bytes) for a bitmap of this size.
std::string info_header(std::int32_t width, std::int32_t height, int bits, int compression, int colors)
{
    // A negative height passes through the unsigned cast as two's complement, so -2 is written as
    // 0xFFFFFFFE. The first field is the header's own length, 40.
    return le32(40) + le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) + le16(1) +
           le16(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(compression)) + le32(0) +
           le32(2835) + le32(2835) + le32(static_cast<std::uint32_t>(colors)) + le32(0);
}

std::string bmp_file(const std::string& header, const std::string& palette, const std::string& rows)
{
    // The file header takes 14 bytes (2 + 4 + 4 + 4), so with a 40-byte info header and no palette
    // the rows start at 54. Colour masks passed as the palette are counted in the same way.
    const auto offset = static_cast<std::uint32_t>(14 + header.size() + palette.size());
    return "BM" + le32(offset + static_cast<std::uint32_t>(rows.size())) + le32(0) + le32(offset) + header + palette +
           rows;
}

// Bitmaps store blue first, so the arguments are turned round here and the cases can be written in
// RGB order.
std::string bgr(int r, int g, int b)
{
    return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
}
std::string bgra(int r, int g, int b, int a)
{
    return bgr(r, g, b) + static_cast<char>(a);
}
std::string pad(std::size_t count)
{
    return std::string(count, '\0');
}
// Taking ints lets a case write bytes above 127, such as 0b10100000, without a cast on each one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

// Reads 8-bit samples with at least three channels. A layout without alpha reports 255, so the
// expected colours have the same four-number form either way.
Rgba pixel(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    const auto row = picture.row<std::uint8_t>(y);
    const std::size_t at = std::size_t{x} * static_cast<std::size_t>(picture.channels());
    return {row[at], row[at + 1], row[at + 2], picture.has_alpha() ? row[at + 3] : 255};
}

// With the default empty extension the format has to be recognised from the bytes alone.
DecodedPicture decode(const std::string& file, std::string_view extension = "")
{
    return decode_picture({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, extension, {});
}

// The channels of each colour differ, so swapped channels show up as well as swapped pixels.
const Rgba kA{10, 20, 30, 255}, kB{40, 50, 60, 255}, kC{70, 80, 90, 255}, kD{100, 110, 120, 255};
const Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

// A palette entry is four bytes, blue, green, red and a zero. The colour's own alpha is not
// written.
std::string palette_of(const std::vector<Rgba>& colours)
{
    std::string out;
    for (const Rgba& c : colours)
        out += bgra(c[0], c[1], c[2], 0);
    return out;
}

// One whole bitmap file with the size and pixels it must decode to.
struct BitmapCase {
    const char* name;
    std::string file;
    std::uint32_t width;
    std::uint32_t height;
    // Expected pixels, top row first.
    std::vector<Rgba> pixels;
};

std::vector<BitmapCase> bitmap_cases()
{
    // Rows are padded to a multiple of four bytes: two 24-bit pixels take 6 bytes, so 2 more
    // follow.
    const std::string rows24 =
        bgr(10, 20, 30) + bgr(40, 50, 60) + pad(2) + bgr(70, 80, 90) + bgr(100, 110, 120) + pad(2);
    // Packed indices are read from the high bits down: 0b101 gives indices 1, 0, 1, and the bytes
    // 0x21 0x00 give 2, 1, 0. In the alpha bitfields case the bytes 0x80, 10, 20, 30 form the
    // little-endian number 0x1E140A80, from which the red mask 0x0000FF00 picks 10 and the alpha
    // mask 0x000000FF picks 0x80.
    return {
        // The first row in the file is the bottom one unless the height is negative.
        {"24-bit bottom up", bmp_file(info_header(2, 2, 24, 0, 0), "", rows24), 2, 2, {kC, kD, kA, kB}},
        {"24-bit top down", bmp_file(info_header(2, -2, 24, 0, 0), "", rows24), 2, 2, {kA, kB, kC, kD}},
        {"1-bit",
         bmp_file(info_header(3, 1, 1, 0, 2), palette_of({kBlack, kWhite}), bytes({0b10100000, 0, 0, 0})),
         3,
         1,
         {kWhite, kBlack, kWhite}},
        {"4-bit",
         bmp_file(info_header(3, 1, 4, 0, 3), palette_of({kA, kB, kC}), bytes({0x21, 0x00, 0, 0})),
         3,
         1,
         {kC, kB, kA}},
        // A run of four alternating 1 and 2, end of line, then four literal indices.
        {"RLE4",
         bmp_file(info_header(4, 2, 4, 2, 5), palette_of({kBlack, kA, kB, kC, kD}),
                  bytes({4, 0x12, 0, 0, 0, 4, 0x34, 0x12, 0, 1})),
         4,
         2,
         {kC, kD, kA, kB, kA, kB, kA, kB}},
        // Two of index 1, a jump one right and one up, one of index 2; skipped pixels keep index 0.
        {"RLE8 with a jump",
         bmp_file(info_header(4, 2, 8, 1, 3), palette_of({kBlack, kA, kB}), bytes({2, 1, 0, 2, 1, 1, 1, 2, 0, 1})),
         4,
         2,
         {kBlack, kBlack, kBlack, kB, kA, kA, kBlack, kBlack}},
        // 16-bit 565 through explicit masks: pure red and pure blue.
        {"16-bit bitfields",
         bmp_file(info_header(2, 1, 16, 3, 0), le32(0xF800) + le32(0x07E0) + le32(0x001F), le16(0xF800) + le16(0x001F)),
         2,
         1,
         {{255, 0, 0, 255}, {0, 0, 255, 255}}},
        // 32-bit with an alpha mask in the first four bytes: alpha comes from the mask.
        {"32-bit alpha bitfields",
         bmp_file(info_header(1, 1, 32, 6, 0),
                  le32(0x0000FF00) + le32(0x00FF0000) + le32(0xFF000000) + le32(0x000000FF), bytes({0x80, 10, 20, 30})),
         1,
         1,
         {{10, 20, 30, 0x80}}},
    };
}

TEST(ReadBitmap, ReadsEachKindOfRowsIntoTheRightPixels)
{
    for (const BitmapCase& c : bitmap_cases()) {
        SCOPED_TRACE(c.name);
        const Picture picture = decode(c.file).picture;
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        // The expected list runs row by row, so with a width of 4 entry 5 is the pixel at x 1, y
        // 1.
        for (std::uint32_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(pixel(picture, i % c.width, i / c.width), c.pixels[i]) << "pixel " << i;
    }
}

TEST(ReadBitmap, RefusesBitmapsWhoseNumbersDoNotFit)
{
    // One padded row of a single pixel, 4 bytes in all. The 2 × 2 case needs 16 (two rows of 8),
    // so its rows run past the end.
    const std::string rows24 = bgr(1, 2, 3) + pad(1);
    const std::vector<std::pair<const char*, std::string>> cases{
        {"rows past the end", bmp_file(info_header(2, 2, 24, 0, 0), "", rows24)},
        {"row offset past the end", "BM" + le32(0) + le32(0) + le32(900000) + info_header(1, 1, 24, 0, 0) + rows24},
        {"palette past the end", bmp_file(info_header(1, 1, 8, 0, 200), palette_of({kA}), bytes({0, 0, 0, 0}))},
        {"unknown header size", "BM" + le32(0) + le32(0) + le32(26) + le32(99) + std::string(40, '\0')},
        {"JPEG inside", bmp_file(info_header(1, 1, 0, 4, 0), "", std::string(16, '\0'))},
        {"zero width", bmp_file(info_header(0, 1, 24, 0, 0), "", rows24)},
        {"top-down RLE", bmp_file(info_header(2, -1, 8, 1, 1), palette_of({kA}), bytes({2, 0, 0, 1}))},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        try {
            decode(file);
            // ADD_FAILURE records the miss and goes on, so one bitmap that decodes does not hide
            // the cases after it.
            ADD_FAILURE() << "decoded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
            EXPECT_NE(std::string(error.what()).find("could not read the BMP picture"), std::string::npos)
                << error.what();
        }
    }
}

// An icon file holding these images (each one entry's bytes; sizes as declared).
std::string icon_file(const std::vector<std::tuple<int, int, int, std::string>>& images)
{
    // The directory starts with a reserved zero, type 1 for icons and the number of images.
    std::string directory = le16(0) + le16(1) + le16(static_cast<std::uint32_t>(images.size()));
    std::string data;
    // Image data begins after the 6-byte header and 16 bytes for each entry, so at 38 for two
    // images.
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& [width, height, bits, bytes] : images) {
        // The size fields are one byte each, and the remainder turns 256 into 0, which is how an
        // icon declares that size.
        directory += std::string{static_cast<char>(width % 256), static_cast<char>(height % 256), 0, 0} + le16(1) +
                     le16(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bytes.size())) +
                     le32(offset + static_cast<std::uint32_t>(data.size()));
        // This must follow the directory entry, whose offset uses the data length from before this
        // image was added.
        data += bytes;
    }
    return directory + data;
}

TEST(ReadIcon, ReadsTheLargestThenDeepestImageWithItsTransparency)
{
    // Inside an icon the header's height covers the colour rows and the mask together, so a 1 × 1
    // image declares a height of 2. The last four bytes are its one mask row.
    const std::string small32 = info_header(1, 2, 32, 0, 0) + bgra(1, 2, 3, 255) + le32(0);
    // XOR rows then the AND mask (1 = transparent): the right pixel is see-through.
    const std::string wide24 =
        info_header(2, 2, 24, 0, 0) + bgr(10, 20, 30) + bgr(40, 50, 60) + pad(2) + bytes({0b01000000, 0, 0, 0});
    // The mask calls the right pixel transparent, but its own alpha is 100. The expected 100 shows
    // that a used alpha channel wins over the mask.
    const std::string wide32 =
        info_header(2, 2, 32, 0, 0) + bgra(10, 20, 30, 200) + bgra(40, 50, 60, 100) + bytes({0b01000000, 0, 0, 0});
    // An alpha channel of only zeros was left unset: the mask gives the alpha.
    const std::string wide32_unset =
        info_header(2, 2, 32, 0, 0) + bgra(10, 20, 30, 0) + bgra(40, 50, 60, 0) + bytes({0b01000000, 0, 0, 0});
    struct Case {
        const char* name;
        std::string file;
        Rgba left;
        Rgba right;
    };
    // The first case pits a smaller 32-bit image against a larger 24-bit one, so size must count
    // before depth. In the second the sizes tie and depth decides.
    const std::vector<Case> cases{
        {"largest wins, mask gives alpha",
         icon_file({{1, 1, 32, small32}, {2, 1, 24, wide24}}),
         {10, 20, 30, 255},
         {40, 50, 60, 0}},
        {"deepest of the largest, its own alpha",
         icon_file({{2, 1, 24, wide24}, {2, 1, 32, wide32}}),
         {10, 20, 30, 200},
         {40, 50, 60, 100}},
        {"alpha channel left unset", icon_file({{2, 1, 32, wide32_unset}}), {10, 20, 30, 255}, {40, 50, 60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = decode(c.file).picture;
        ASSERT_EQ(picture.layout, PixelLayout::Rgba8);
        ASSERT_EQ(picture.width, 2u);
        ASSERT_EQ(picture.height, 1u);
        EXPECT_EQ(pixel(picture, 0, 0), c.left);
        EXPECT_EQ(pixel(picture, 1, 0), c.right);
    }
}

TEST(ReadIcon, DecodesAPngEntryAsPngAndRefusesEntriesOutsideTheFile)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    const std::string png = testing::read_file(sources.opaque);
    const Picture picture = decode(icon_file({{16, 8, 32, png}})).picture;
    EXPECT_EQ(picture.layout, PixelLayout::Rgb8);
    EXPECT_EQ(picture.width, 16u);
    // The file's bytes begin with the icon directory, so this colour can come only from the PNG
    // stored in the entry.
    EXPECT_EQ(pixel(picture, 13, 4), (Rgba{30, 60, 200, 255}));

    std::string outside = icon_file({{16, 8, 32, png}});
    // The length field is 8 bytes into the first entry, which follows the 6-byte header. One byte
    // more than the PNG has makes the entry end just past the file.
    outside.replace(6 + 8, 4, le32(static_cast<std::uint32_t>(png.size()) + 1));
    try {
        decode(outside);
        FAIL() << "decoded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
        EXPECT_NE(std::string(error.what()).find("outside the file"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace ruvo
