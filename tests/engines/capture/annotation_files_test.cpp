/*
 * Checks both directions of the annotation editor: image_data_url turns a picture file into a data
 * URL, and save_annotated takes base64 text back and writes a new PNG beside the original.
 * Pictures are made with ImageMagick in scratch folders, so bytes, sizes and pixels can be
 * compared. A refused save has to leave the folder as it was. The size a picture's header declares
 * is tested on its own, because the bound on the decoded bytes is worked out from it.
 */
#include "engines/capture/annotation_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engines/capture/picture_header.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;
using testing::read_file;
using testing::ScratchDir;

const std::string kEditorOpens = "Unsupported or damaged file: the editor opens PNG, JPG, WebP, GIF and BMP pictures";
const std::string kDamaged = "Invalid options: the edited picture is damaged";

// The span only points into text, which has to outlive it; a temporary passed inside one call
// expression lives long enough.
std::span<const std::uint8_t> as_bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file of `size` bytes that takes no room on the disk.
fs::path sparse_file(const fs::path& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    return path;
}

TEST(ImageDataUrl, AnswersTheWholeFileWithTheMediaTypeOfItsName)
{
    ScratchDir dir;
    const std::string bytes(1000, '\x89');
    const std::string url = image_data_url(dir.write("Shot.PNG", bytes));
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(url.starts_with(prefix));
    // 1000 bytes are 334 groups of up to three, each written as four characters: 334 × 4 = 1336.
    EXPECT_EQ(url.size() - prefix.size(), 1336u);
    EXPECT_EQ(base64_decode(url.substr(prefix.size())), bytes);

    struct Case {
        const char* name;
        const char* answer; // the media type, or the error
    };
    // The name alone decides, as every file here holds the same text, which is no picture. The
    // names .png, photo. and png have no usable extension and are refused like photo.tiff.
    const Case cases[] = {
        {"photo.jpeg", "image/jpeg"},
        {"photo.JPG", "image/jpeg"},
        {"a.b.WebP", "image/webp"},
        {"anim.gif", "image/gif"},
        {"old.bmp", "image/bmp"},
        {"notes.png", "image/png"},
        {"photo.tiff", kEditorOpens.c_str()},
        {"photo", kEditorOpens.c_str()},
        {".png", kEditorOpens.c_str()},
        {"photo.", kEditorOpens.c_str()},
        {"png", kEditorOpens.c_str()},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.write(c.name, "not even a picture");
        std::string answer;
        const std::string error = error_text([&] { answer = image_data_url(file); });
        // Skips the five characters of data: and stops before the semicolon, so
        // data:image/bmp;base64 leaves image/bmp.
        if (error.empty()) answer = answer.substr(5, answer.find(';') - 5);
        EXPECT_EQ(error.empty() ? answer : error, c.answer) << c.name;
    }
    EXPECT_EQ(error_text([&] { image_data_url(dir / "gone.png"); }), "File not found: " + (dir / "gone.png").string());
    fs::create_directory(dir / "folder.png");
    EXPECT_NE(error_text([&] { image_data_url(dir / "folder.png"); }), "");
}

TEST(ImageDataUrl, SixtyMebibytesIsTheLargestFileLoaded)
{
    ScratchDir dir;
    const std::string url = image_data_url(sparse_file(dir / "big.png", kMaxEditorFileBytes));
    // Four characters for three bytes, with no padding, holds only because the limit is a multiple
    // of three: 60 MiB gives 83,886,080.
    EXPECT_EQ(url.size(), std::string("data:image/png;base64,").size() + kMaxEditorFileBytes / 3 * 4);
    EXPECT_EQ(error_text([&] { image_data_url(sparse_file(dir / "bigger.png", kMaxEditorFileBytes + 1)); }),
              "Unsupported or damaged file: this picture is too large to edit");
}

class SaveAnnotatedTest : public ::testing::Test
{
  protected:
    // The members below build their files in this folder, so it has to be declared first.
    ScratchDir dir;
    fs::path original = testing::magick({"-size", "40x30", "xc:red", (dir / "shot.png").string()});
    std::string edited_png = read_file(testing::magick({"-size", "40x30", "xc:blue", (dir / "e.png").string()}));
};

TEST_F(SaveAnnotatedTest, SavesTheBytesBesideTheOriginalUnderAFreeEditedName)
{
    const std::string original_bytes = read_file(original);
    const SavedEdit first = save_annotated(original, base64_encode(edited_png));
    EXPECT_EQ(first.path, dir / "shot (edited).png");
    EXPECT_EQ(read_file(first.path), edited_png);
    EXPECT_EQ(first.rgba.width, 40u);
    EXPECT_EQ(first.rgba.layout, PixelLayout::Rgba8);
    // Byte 2 of the first pixel is its blue sample, which shows that the returned picture is the
    // edit and not the red original.
    EXPECT_EQ(first.rgba.data<std::uint8_t>()[2], 255); // blue

    const SavedEdit second = save_annotated(original, base64_encode(edited_png));
    EXPECT_EQ(second.path, dir / "shot (edited) (1).png");
    EXPECT_EQ(read_file(original), original_bytes);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"e.png", "shot (edited) (1).png", "shot (edited).png", "shot.png"}));
}

TEST_F(SaveAnnotatedTest, APictureInAnotherFormatIsSavedAsARealPng)
{
    const std::string jpeg = read_file(testing::magick({"-size", "24x16", "xc:green", (dir / "e.jpg").string()}));
    const SavedEdit saved = save_annotated(original, base64_encode(jpeg));
    EXPECT_EQ(saved.path.filename(), "shot (edited).png");
    // 24 by 16 is the size of the JPEG sent in, not the original's 40 by 30.
    EXPECT_EQ(testing::identify(saved.path, "%m %w %h"), "PNG 24 16");
}

TEST_F(SaveAnnotatedTest, TextThatIsNotCanonicalBase64OfAPictureIsDamaged)
{
    const std::string good = base64_encode(edited_png);
    std::string unpadded = base64_encode(edited_png.substr(0, edited_png.size() - 1));
    while (unpadded.back() == '=')
        unpadded.pop_back();
    std::string huge_png = edited_png; // its header claims 16384 × 16384 pixels: 1 GiB as RGBA
    // In a PNG the width starts at byte 16 and the height at byte 20, both big-endian: 00 00 40 00
    // is 16384.
    for (const std::size_t at : {16u, 20u}) {
        huge_png[at] = 0, huge_png[at + 1] = 0, huge_png[at + 2] = '\x40', huge_png[at + 3] = 0;
    }
    // QQ==QQ== goes on after its padding. In QR== the R is 010001, whose last four bits belong to
    // no byte; the canonical text for the same byte is QQ==, where they are zero.
    const std::string texts[] = {
        "data:image/png;base64," + good,
        good.substr(0, 76) + "\n" + good.substr(76),
        good.substr(0, 76) + " " + good.substr(76),
        unpadded,
        base64_encode("hello, not a picture"),
        base64_encode(edited_png.substr(0, edited_png.size() / 2)),
        base64_encode(huge_png),
        "",
        "QQ==QQ==",
        "QR==", // unused bits set
    };
    for (const std::string& text : texts)
        EXPECT_EQ(error_text([&] { save_annotated(original, text); }), kDamaged) << text.substr(0, 40);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"e.png", "shot.png"}));

    // good was made from an intact picture, so the missing original is the one thing left to
    // refuse.
    EXPECT_EQ(error_text([&] { save_annotated(dir / "gone.png", good); }),
              "File not found: " + (dir / "gone.png").string());
}

TEST(PictureHeader, ReadsTheSizeEachFormatDeclares)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::uint64_t width, height;
        std::uint32_t sample_bytes;
    };
    // Width and height differ, so a swap would show, and 321 needs more than one byte, so a reader
    // taking only the low byte would answer 65.
    const Case cases[] = {
        {"a.png", {"-depth", "8"}, 321, 123, 1},
        {"b.png", {"-depth", "16"}, 321, 123, 2},
        {"c.jpg", {}, 321, 123, 1},
        {"d.gif", {}, 321, 123, 1},
        {"e.bmp", {}, 321, 123, 1},
        {"f.bmp", {"-define", "bmp:format=bmp2"}, 321, 123, 1},
        {"g.webp", {}, 321, 123, 1},
        {"h.webp", {"-define", "webp:lossless=true"}, 321, 123, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-size", "321x123", "gradient:red-blue"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / c.name).string());
        const std::string bytes = read_file(testing::magick(args));
        const auto size = declared_picture_size(as_bytes(bytes));
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(size->width, c.width) << c.name;
        EXPECT_EQ(size->height, c.height) << c.name;
        EXPECT_EQ(size->sample_bytes, c.sample_bytes) << c.name;
    }
    EXPECT_FALSE(declared_picture_size(as_bytes("\x89PNG\r\n\x1a\n")));
    // 16384 × 8192 pixels at four bytes are 536,870,912 bytes, exactly the limit. The size on the
    // next line needs about 2^67 bytes and must stop at the 64-bit maximum, since a wrapped
    // product could look small enough to pass.
    EXPECT_EQ(decoded_bytes_bound({16384, 8192, 1}), kMaxEditedPixelBytes);
    EXPECT_EQ(decoded_bytes_bound({0xFFFFFFFF, 0xFFFFFFFF, 2}), UINT64_MAX);
}

} // namespace
} // namespace ruvo
