/*
 * Tests the text reader end to end with a shell script in Tesseract's place. The fixture points
 * RUVO_BIN_DIR at a folder with the script and two language files, and TMPDIR at a folder of its
 * own. When run, the script leaves its arguments and the picture's size in the program folder,
 * where the tests read them back after the call. Tests swap the script's last command to choose
 * what it prints or how it fails.
 */
#include "engines/capture/screen_text.h"

#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;
using testing::read_text_lines;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

// A program folder with a stand-in Tesseract that notes its arguments and the size of
// the picture it was handed (by ImageMagick), then prints what the test asks for.
class ScreenTextTest : public ::testing::Test
{
  protected:
    // The members are already built when this body runs, so both folders and the variables are in
    // place; the tmp folder itself is only created here.
    ScreenTextTest()
    {
        for (const char* code : {"eng", "amh"})
            bin.write(std::string("tesseract/tessdata/") + code + ".traineddata", "data");
        fs::create_directories(tmp);
        fake_tesseract("printf 'text'");
    }

    // Replaces the script, so it can be called again within a test. The picture is the third
    // argument, after --tessdata-dir and its folder, hence "$3". Each argument gets its own line,
    // and answer runs last, so the notes are written even when it exits with 1.
    void fake_tesseract(const std::string& answer)
    {
        write_script(bin / "tesseract" / "tesseract",
                     "for a in \"$@\"; do echo \"$a\"; done > '" + (bin / "args").string() + "'\n" +
                         "identify -format '%w %h %m' \"$3\" > '" + (bin / "picture").string() + "'\n" + answer);
    }

    static Picture area(std::uint32_t width, std::uint32_t height)
    {
        return Picture::blank(width, height, PixelLayout::Rgba8);
    }

    std::vector<std::string> args() const { return read_text_lines(bin / "args"); }
    std::string picture() const { return testing::read_file(bin / "picture"); }

    // The order of these members matters: tmp and the two variables take their paths from the
    // folders above them, and destruction runs in reverse, so the variables go before the folders
    // do.
    ScratchDir bin;
    ScratchDir scratch;
    fs::path tmp = scratch / "tmp";
    ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().string()};
    ScopedEnv tmp_dir{"TMPDIR", tmp.string()};
};

TEST_F(ScreenTextTest, SmallAreasAreEnlargedBeforeTesseractReadsThem)
{
    struct Case {
        std::uint32_t width, height;
        const char* handed;
    };
    // Height alone picks the factor: up to 400 rows it is 3, from 401 to 1200 it is 2, and from
    // 1201 the picture is handed over unchanged. So 10 × 400 becomes 30 × 1200, but 10 × 401
    // becomes 20 × 802. The 800-wide row shows that width has no say.
    const Case cases[] = {
        {800, 300, "2400 900 PNG"}, {10, 400, "30 1200 PNG"}, {10, 401, "20 802 PNG"},   {20, 500, "40 1000 PNG"},
        {7, 1200, "14 2400 PNG"},   {9, 1201, "9 1201 PNG"},  {30, 1300, "30 1300 PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(read_screen_text(area(c.width, c.height), {OcrLanguage::Eng}), "text");
        EXPECT_EQ(picture(), c.handed);
    }
    EXPECT_EQ(ocr_enlargement(1), 3u);
}

TEST_F(ScreenTextTest, TesseractReadsRegionPngInTheChosenLanguagesToStandardOutput)
{
    struct Case {
        std::vector<std::string> codes;
        const char* languages;
    };
    // No codes means English, a repeated code is passed once, and English comes first even when it
    // was given second.
    const Case cases[] = {{{}, "eng"}, {{"amh", "eng"}, "eng+amh"}, {{"amh"}, "amh"}, {{"eng", "eng"}, "eng"}};
    for (const Case& c : cases) {
        read_screen_text(area(4, 4), ocr_languages_from_codes(c.codes));
        const auto got = args();
        // Fatal on mismatch, since the lines below index into the list.
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(got[0], "--tessdata-dir");
        EXPECT_EQ(got[1], (bin / "tesseract" / "tessdata").string());
        EXPECT_EQ(fs::path(got[2]).filename(), "region.png");
        EXPECT_EQ((std::vector<std::string>(got.begin() + 3, got.end())),
                  (std::vector<std::string>{"stdout", "-l", c.languages, "--dpi", "300"}));
        // The work folder holding the picture is gone.
        EXPECT_EQ(testing::names_in(tmp), std::vector<std::string>{});
    }
}

TEST_F(ScreenTextTest, TheTextIsTrimmedAndInvalidUtf8Replaced)
{
    struct Case {
        const char* printed;
        std::string text;
    };
    // The doubled backslashes leave the escapes for the shell's printf. Blank lines and form feeds
    // at the ends are cut while the inner line break stays, and printing nothing gives empty text,
    // not an error. The byte \351 alone is not valid UTF-8 and becomes U+FFFD, written EF BF BD.
    const Case cases[] = {
        {"printf '\\n\\n  HELLO 123\\nsecond line \\n\\n\\f'", "HELLO 123\nsecond line"},
        {"printf ' \\n \\n\\f'", ""},
        {"true", ""},
        {"printf 'caf\\351\\n'", "caf\xEF\xBF\xBD"},
        {"printf '\\342\\200\\203\\341\\210\\260\\342\\200\\203'",
         "\xE1\x88\xB0"}, // em spaces around one Ethiopic letter
    };
    for (const Case& c : cases) {
        fake_tesseract(c.printed);
        EXPECT_EQ(read_screen_text(area(4, 4), {OcrLanguage::Eng}), c.text) << c.printed;
    }
}

TEST_F(ScreenTextTest, FailuresSayWhyAndLeaveNoWorkFolder)
{
    // Language data is checked before the program starts. The fixture is new for each test, so an
    // args file could only come from this call.
    fs::remove(bin / "tesseract" / "tessdata" / "amh.traineddata");
    EXPECT_EQ(error_text([&] { read_screen_text(area(4, 4), {OcrLanguage::Amh}); }),
              "OCR language data for amh is missing. Reinstall the app.");
    EXPECT_FALSE(fs::exists(bin / "args")) << "Tesseract was started";

    // What the program writes to standard error ends up in the message, without its line break.
    fake_tesseract("echo 'Error: could not read the picture' >&2\nexit 1");
    EXPECT_EQ(error_text([&] { read_screen_text(area(4, 4), {OcrLanguage::Eng}); }),
              "Tesseract failed: Error: could not read the picture");
    EXPECT_EQ(testing::names_in(tmp), std::vector<std::string>{});

    // This removes the language data too, yet the missing engine is what gets reported. PATH is
    // emptied below so that a Tesseract installed on the machine cannot be found in its place.
    fs::remove_all(bin / "tesseract");
    ScopedEnv no_path("PATH", "");
    EXPECT_EQ(error_text([&] { read_screen_text(area(4, 4), {OcrLanguage::Eng}); }),
              "The tesseract engine is missing. Reinstall the app (developers: run `make setup`).");
}

} // namespace
} // namespace ruvo
