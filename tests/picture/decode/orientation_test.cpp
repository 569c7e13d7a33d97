/*
 * Checks that loading a picture reports its orientation and leaves the stored pixels unturned. The
 * inputs are made at test time in a scratch directory by command-line tools, with some EXIF blocks
 * spliced into JPEG and PNG bytes by hand. The AVIF test then turns and mirrors the decoded pixels
 * as the reported orientation says and compares them with ImageMagick's rendering of the same
 * steps. The last test calls the HEIF decoder directly, once with auto-orienting and once without.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/convert.h"
#include "picture/decode/codecs.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_fixtures.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::make_with;

// The picture turned a quarter clockwise, or mirrored left to right.
Picture turned(const Picture& in)
{
    // The sides swap, and the pixel at column x, row y moves to row x, column height - 1 - y. In a
    // 16 × 8 picture the top left pixel lands at column 7 of row 0, the new top right corner. Both
    // this and mirrored() copy four bytes a pixel, so the input must already be Rgba8.
    Picture out = Picture::blank(in.height, in.width, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < in.height; ++y) {
        for (std::uint32_t x = 0; x < in.width; ++x) {
            for (int c = 0; c < 4; ++c)
                out.row<std::uint8_t>(x)[(in.height - 1 - y) * 4 + c] = in.row<std::uint8_t>(y)[x * 4 + c];
        }
    }
    return out;
}

Picture mirrored(const Picture& in)
{
    // Rows stay where they are; column x moves to width - 1 - x, so column 0 of a 16-pixel row
    // lands at 15.
    Picture out = Picture::blank(in.width, in.height, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < in.height; ++y) {
        for (std::uint32_t x = 0; x < in.width; ++x) {
            for (int c = 0; c < 4; ++c)
                out.row<std::uint8_t>(y)[(in.width - 1 - x) * 4 + c] = in.row<std::uint8_t>(y)[x * 4 + c];
        }
    }
    return out;
}

// What a viewer shows for a stored picture and its orientation, by the orientations'
// own definitions: quarter turns clockwise, then a left-to-right mirror.
Picture as_shown(const Picture& stored, Orientation orientation)
{
    // The turns are applied before the mirror; the order matters for the quarter turns, where
    // swapping the two would give the other diagonal flip.
    struct Steps {
        int turns;
        bool mirror;
    };
    Steps steps{0, false};
    switch (orientation) {
    case Orientation::Normal:
        break;
    case Orientation::FlipH:
        steps = {0, true};
        break;
    case Orientation::Rotate180:
        steps = {2, false};
        break;
    // A half turn sends (x, y) to (width - 1 - x, height - 1 - y); the mirror then undoes the
    // change in x, leaving just the rows reversed.
    case Orientation::FlipV:
        steps = {2, true};
        break;
    // One clockwise turn followed by the mirror puts (x, y) at (y, x), a flip over the main
    // diagonal. Three turns and the mirror, below, flip over the other diagonal.
    case Orientation::Rotate90FlipH:
        steps = {1, true};
        break;
    case Orientation::Rotate90:
        steps = {1, false};
        break;
    case Orientation::Rotate270FlipH:
        steps = {3, true};
        break;
    case Orientation::Rotate270:
        steps = {3, false};
        break;
    }
    // The helpers copy four bytes a pixel, so the stored layout is converted before the first
    // step.
    Picture picture = convert_picture(stored, PixelLayout::Rgba8);
    for (int i = 0; i < steps.turns; ++i)
        picture = turned(picture);
    return steps.mirror ? mirrored(picture) : picture;
}

std::string with_app1(const std::string& jpeg, const std::string& payload)
{
    // The segment length is big-endian and counts its own two bytes but not the marker. A 26-byte
    // EXIF block behind its 6-byte prefix makes a 32-byte payload and a length of 34, written as
    // 00 22. It has to fit 16 bits, so a payload can be at most 65533 bytes.
    const std::size_t length = payload.size() + 2;
    const std::string segment =
        std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
    // The segment goes right behind the two-byte start-of-image marker, ahead of the segments
    // already there.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

TEST(DecodeOrientation, ReportsTheExifOrientationAndHandsBackTheBlockOnlyWhenAsked)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    make_with("convert", {sources.opaque.native(), (dir / "plain.jpg").native()});
    make_with("cwebp", {"-quiet", "-lossless", sources.opaque.native(), "-o", (dir / "plain.webp").native()});
    // Different values keep the JPEG, PNG and WebP blocks distinguishable from one another.
    const std::string exif6 = testing::exif_with_orientation(6);
    const std::string exif3 = testing::exif_with_orientation(3);
    const std::string exif8 = testing::exif_with_orientation(8);

    const std::string jpeg = with_app1(testing::read_file(dir / "plain.jpg"), std::string("Exif\0\0", 6) + exif6);
    const std::string png = testing::read_file(sources.opaque);
    // A PNG ends with its empty IEND chunk, 12 bytes of length, type and checksum. The new chunk
    // has to go in front of it, since nothing may follow IEND.
    const std::string png_exif =
        png.substr(0, png.size() - 12) + testing::png_chunk("eXIf", exif3) + png.substr(png.size() - 12);
    dir.write("exif8.bin", exif8);
    make_with("webpmux", {"-set", "exif", (dir / "exif8.bin").native(), (dir / "plain.webp").native(), "-o",
                          (dir / "exif.webp").native()});
    // This sets the TIFF's own orientation tag without turning the pixels, which is why the table
    // expects an orientation but no EXIF block.
    make_with("convert", {sources.opaque.native(), "-orient", "RightTop", (dir / "oriented.tif").native()});

    struct Case {
        const char* name;
        std::filesystem::path file;
        Orientation orientation;
        // The block is expected from its TIFF header on: the JPEG row compares with exif6 alone,
        // without the "Exif" prefix that went into the segment.
        std::optional<std::string> block;
    };
    // The damaged block has a valid big-endian header, but its directory offset is 0xFFFFFFFF, far
    // beyond the 8 bytes that are there.
    const std::vector<Case> cases{
        {"jpeg", dir.write("exif.jpg", jpeg), Orientation::Rotate90, exif6},
        {"png", dir.write("exif.png", png_exif), Orientation::Rotate180, exif3},
        {"webp", dir / "exif.webp", Orientation::Rotate270, exif8},
        {"tiff tag", dir / "oriented.tif", Orientation::Rotate90, std::nullopt},
        // Blocks that cannot be read are no error: no orientation, no block.
        {"jpeg xmp only",
         dir.write("xmp.jpg", with_app1(testing::read_file(dir / "plain.jpg"), "http://ns.adobe.com/xap/1.0/\0<x/>")),
         Orientation::Normal, std::nullopt},
        {"jpeg damaged exif",
         dir.write("bad.jpg",
                   with_app1(testing::read_file(dir / "plain.jpg"), std::string("Exif\0\0MM\0*\xFF\xFF\xFF\xFF", 14))),
         Orientation::Normal, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture with_block = load_picture_file(c.file, {.read_exif = true});
        EXPECT_EQ(with_block.orientation, c.orientation);
        EXPECT_EQ(with_block.exif, c.block);
        // The pixels stay as stored: the orientation is reported, not applied.
        EXPECT_EQ(with_block.picture.width, 16u);
        // Default options leave the block out, yet the orientation must still be found.
        const DecodedPicture without = load_picture_file(c.file, {});
        EXPECT_EQ(without.orientation, c.orientation);
        EXPECT_FALSE(without.exif.has_value());
    }
}

// avifenc's irot turns anticlockwise in quarter turns and imir mirrors top to bottom (0)
// or left to right (1), the rotation first. ImageMagick renders the same steps from
// the plain picture; the decoded picture shown by its reported orientation must match.
TEST(DecodeOrientation, ReportsAnAvifContainersRotationAndMirrorAsTheOrientationThatShowsIt)
{
    const testing::ScratchDir dir;
    const std::filesystem::path source = dir / "asym.png";
    // The green 4 × 3 corner makes the picture asymmetric. With the red and blue halves alone, a
    // top-to-bottom flip would look the same as no flip.
    make_with("convert", {"-size", "8x8", "xc:#C81E3C", "-size", "8x8", "xc:#1E3CC8", "+append", "-fill", "#20C040",
                          "-draw", "rectangle 0,0 3,2", "-type", "TrueColor", "PNG24:" + source.native()});
    struct Case {
        int irot; // -1: none
        int imir; // -1: none
        Orientation expected;
    };
    // For irot 1 with imir 0, the anticlockwise turn sends (x, y) to (y, width - 1 - x) and the
    // flip then gives (y, x), the same place as a clockwise turn with a left-to-right mirror.
    const std::vector<Case> cases{
        {-1, -1, Orientation::Normal},       {1, -1, Orientation::Rotate270},     {2, -1, Orientation::Rotate180},
        {3, -1, Orientation::Rotate90},      {-1, 0, Orientation::FlipV},         {-1, 1, Orientation::FlipH},
        {1, 0, Orientation::Rotate90FlipH},  {1, 1, Orientation::Rotate270FlipH}, {2, 0, Orientation::FlipH},
        {3, 0, Orientation::Rotate270FlipH}, {3, 1, Orientation::Rotate90FlipH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("irot " + std::to_string(c.irot) + " imir " + std::to_string(c.imir));
        const std::filesystem::path avif = dir / "t.avif";
        const std::filesystem::path shown = dir / "shown.png";
        std::vector<std::string> encode{"-s", "10", "-l"};
        std::vector<std::string> render{source.native()};
        if (c.irot >= 0) {
            encode.insert(encode.end(), {"--irot", std::to_string(c.irot)});
            // ImageMagick's positive angles turn clockwise, so the sign is reversed. It applies
            // operations in argument order, so this has to be added before the flip.
            render.insert(render.end(), {"-rotate", std::to_string(-90 * c.irot)});
        }
        if (c.imir >= 0) {
            encode.insert(encode.end(), {"--imir", std::to_string(c.imir)});
            render.push_back(c.imir == 0 ? "-flip" : "-flop");
        }
        encode.insert(encode.end(), {source.native(), avif.native()});
        render.push_back("PNG32:" + shown.native());
        make_with("avifenc", encode);
        make_with("convert", render);
        // A fatal failure inside a helper returns from that helper alone, so the loop must check
        // before loading files that may not exist.
        if (::testing::Test::HasFatalFailure()) return;

        const DecodedPicture decoded = load_picture_file(avif, {});
        EXPECT_EQ(decoded.orientation, c.expected);
        // The reported orientation is used here, not the expected one, so the pixels check the
        // table's entries independently.
        const Picture viewed = as_shown(decoded.picture, decoded.orientation);
        const Picture expected = load_picture_file(shown, {}).picture;
        // The loop below indexes both buffers by the size of the first, so a size mismatch has to
        // stop the test here.
        ASSERT_EQ(viewed.width, expected.width);
        ASSERT_EQ(viewed.height, expected.height);
        const auto a = viewed.data<std::uint8_t>();
        const auto b = expected.data<std::uint8_t>();
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
        // The tolerance absorbs small colour conversion errors. A misplaced pixel differs far
        // more: red against blue is 200 - 30 = 170 in the first channel.
        EXPECT_LE(worst, 3);
    }
}

// libheif applies the container's rotation itself unless told not to. (It reads the
// AVIF flavour of HEIF too, which avifenc can give a rotation.)
TEST(DecodeOrientation, HeifAppliesTheContainerRotationOnlyWhenAutoOrienting)
{
    const testing::ScratchDir dir;
    const testing::SourcePictures sources = testing::make_sources(dir);
    make_with("avifenc", {"-s", "10", "--irot", "1", sources.opaque.native(), (dir / "turned.avif").native()});
    const std::string bytes = testing::read_file(dir / "turned.avif");
    // The span borrows the string's storage, so bytes must outlive both decodes.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const Picture upright = decode_heif(view, true).picture;
    EXPECT_EQ(upright.width, 8u);
    EXPECT_EQ(upright.height, 16u);
    const Picture stored = decode_heif(view, false).picture;
    EXPECT_EQ(stored.width, 16u);
    EXPECT_EQ(stored.height, 8u);
}

} // namespace
} // namespace ruvo
