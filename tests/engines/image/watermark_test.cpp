/*
 * Draws text and logo watermarks onto plain pictures and checks where the changed pixels lie and
 * what values they have. Most tests build an opaque picture, apply one mark and measure the
 * difference with changed_box, so they depend on the mark contrasting with the background. Fonts
 * come from a folder of links that each text test sets up through RUVO_FONTS_DIR before it draws;
 * logos are generated with ImageMagick in the test's own scratch folder. Expected positions follow
 * from the picture's size: a mark's size is a percentage of the width, and the margins used here
 * equal 3 % of the shorter side.
 */
#include "engines/image/watermark.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ruvo::testing::magick;
using ruvo::testing::ScopedEnv;
using ruvo::testing::ScratchDir;

// The three fonts must be installed at these paths on the machine that runs the tests; use_fonts
// only links to them under the file names the watermark code looks for.
const char* const kLatin = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kEthiopic = "/usr/share/fonts/truetype/abyssinica/AbyssinicaSIL-Regular.ttf";
const char* const kBroad = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSelam = "\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D"; // Ethiopic "selam"

// Every fourth sample is the alpha and stays 255, while the others take the grey. The default
// white makes black marks and their shadows show as changes.
Picture opaque(std::uint32_t width, std::uint32_t height, std::uint8_t grey = 255)
{
    Picture picture = Picture::blank(width, height, PixelLayout::Rgba8);
    auto samples = picture.data<std::uint8_t>();
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 4 == 3 ? 255 : grey;
    return picture;
}

// Valid only for layouts of four bytes per pixel, and only while the picture's samples stay in
// place. The caller keeps x and y inside the picture.
const std::uint8_t* pixel(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    return picture.row<std::uint8_t>(y).data() + std::size_t{x} * 4;
}

// The smallest rectangle holding every pixel that differs from `before`: left, top,
// right, bottom (inclusive); nothing when none does.
struct Box {
    // Both ends are inclusive, so a single changed pixel has left equal to right, and the width is
    // right − left + 1.
    std::uint32_t left, top, right, bottom;
};
// `before` must be at least as large as `after`, and both must be 8-bit RGBA, because the loops
// run over `after` and compare four bytes at the same place in each.
std::optional<Box> changed_box(const Picture& before, const Picture& after)
{
    std::optional<Box> box;
    for (std::uint32_t y = 0; y < after.height; ++y)
        for (std::uint32_t x = 0; x < after.width; ++x)
            if (!std::equal(pixel(after, x, y), pixel(after, x, y) + 4, pixel(before, x, y))) {
                // The first changed pixel sets all four sides. Starting from zeros instead would
                // pin left and top to 0 wherever the mark was.
                if (!box) box = Box{x, y, x, y};
                box->left = std::min(box->left, x), box->right = std::max(box->right, x);
                box->top = std::min(box->top, y), box->bottom = std::max(box->bottom, y);
            }
    return box;
}

// Full opacity makes the letters' solid parts take exactly `color`, so tests can look for that
// value. The size is a percentage: 4 on a picture 4000 wide means a 160 px font.
WatermarkText text_mark(std::string text, float size, WatermarkPosition position, std::string color = "#000000")
{
    WatermarkText mark;
    mark.text = std::move(text);
    mark.size = size;
    mark.opacity = 1.0F;
    mark.position = position;
    mark.color = std::move(color);
    return mark;
}

// The size is the logo's width as a percentage of the picture's; its height follows from its own
// proportions.
WatermarkImage logo_mark(fs::path path, float size, WatermarkPosition position, float opacity = 1.0F)
{
    WatermarkImage mark;
    mark.path = std::move(path);
    mark.size = size;
    mark.opacity = opacity;
    mark.position = position;
    return mark;
}

class WatermarkTest : public ::testing::Test
{
  protected:
    // Members are built in this order and destroyed in reverse: `fonts` is derived from `dir`, and
    // the environment setting goes away before the folder it names.
    ScratchDir dir;
    fs::path fonts = dir / "fonts";
    std::optional<ScopedEnv> fonts_env;

    // A fonts folder holding `links` (name, installed file), and nothing else.
    void use_fonts(const std::vector<std::pair<std::string, std::string>>& links)
    {
        // Creating a link throws when the name already exists, so what an earlier call left must
        // go first. Removing a link leaves the installed font it points to untouched.
        fs::remove_all(fonts);
        fs::create_directories(fonts);
        for (const auto& [name, target] : links)
            fs::create_symlink(target, fonts / name);
        // emplace destroys the previous ScopedEnv before building the next one, so two settings of
        // the same variable never overlap within a test.
        fonts_env.emplace("RUVO_FONTS_DIR", fonts.string());
    }
    void use_all_fonts() { use_fonts({{"arial.ttf", kLatin}, {"ebrima.ttf", kEthiopic}, {"segoeui.ttf", kBroad}}); }

    // Appends the output path as ImageMagick's last argument, so `args` holds only what describes
    // the picture. Using a name again overwrites the earlier logo.
    fs::path logo(const std::string& name, const std::vector<std::string>& args)
    {
        std::vector<std::string> all = args;
        all.push_back((dir / name).string());
        return magick(all);
    }
};

TEST_F(WatermarkTest, TextSizeMarginAndPadFollowThePicture)
{
    use_all_fonts();
    struct Case {
        std::uint32_t width, height;
        WatermarkPosition position;
        std::uint32_t canvas_height; // font size + pad
        std::uint32_t margin;
        std::uint32_t pad;
    };
    // For the large picture 4 % of 4000 is a 160 px font, plus a pad of 10 makes 170, and 3 % of
    // 3000 is a margin of 90. For the small one 4 % would be 4 px, so the smallest font of 6
    // applies, and a pad of 1 gives 7.
    const Case cases[] = {
        {4000, 3000, WatermarkPosition::BottomRight, 170, 90, 10}, // 160 px font
        {100, 100, WatermarkPosition::TopLeft, 7, 3, 1},           // 4 px raised to 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Picture before = opaque(c.width, c.height);
        const Picture after = apply_watermark(before, text_mark("Wig", 4, c.position));
        const auto box = changed_box(before, after);
        ASSERT_TRUE(box);
        if (c.position == WatermarkPosition::BottomRight) {
            // The shadow of the descender and of the last letter's right edge reach
            // within a few pixels of the canvas's corner, which sits `margin` in.
            EXPECT_LE(box->right, c.width - c.margin - 1);
            // With these numbers the right edge must lie between 3899 and 3909. Glyph outlines do
            // not fill their canvas exactly, hence ranges instead of one value.
            EXPECT_GE(box->right, c.width - c.margin - 1 - c.pad);
            EXPECT_LE(box->bottom, c.height - c.margin - 1);
            EXPECT_GE(box->bottom, c.height - c.margin - 1 - c.pad);
            EXPECT_GE(box->top, c.height - c.margin - c.canvas_height);
            // The canvas starts at 3000 − 90 − 170 = 2740, and the capital's top may lie up to a
            // quarter of its height, 42 rows, below that.
            EXPECT_LE(box->top, c.height - c.margin - c.canvas_height + c.canvas_height / 4);
        } else {
            EXPECT_GE(box->left, c.margin);
            EXPECT_LE(box->left, c.margin + 1);
            EXPECT_GE(box->top, c.margin);
            EXPECT_LE(box->bottom, c.margin + c.canvas_height - 1);
        }
    }
}

TEST_F(WatermarkTest, TheShadowSitsPadPixelsBelowAndRightOfTheText)
{
    use_all_fonts();
    // Mid grey lets white letters and a dark shadow both stand out, so each can be measured apart
    // from the other.
    const Picture before = opaque(1600, 400, 128);
    const Picture after = apply_watermark(before, text_mark("I", 10, WatermarkPosition::TopLeft, "#ffffff"));
    // 160 px font, pad 10, margin 12: find the text's white stem and its shadow.
    std::optional<Box> white, dark;
    for (std::uint32_t y = 0; y < after.height; ++y)
        for (std::uint32_t x = 0; x < after.width; ++x) {
            const std::uint8_t* p = pixel(after, x, y);
            // The final `white` only gives the reference something to bind to; the next line skips
            // those pixels. Smoothed edge pixels have values in between and are left out as well,
            // so both boxes cover solid parts only.
            auto& box = p[0] == 255 ? white : p[0] == 64 ? dark : white; // 64: black at 0.5 over 128
            if (p[0] != 255 && p[0] != 64) continue;
            if (!box) box = Box{x, y, x, y};
            box->left = std::min(box->left, x), box->right = std::max(box->right, x);
            box->top = std::min(box->top, y), box->bottom = std::max(box->bottom, y);
        }
    ASSERT_TRUE(white && dark);
    // Compares the right and bottom edges because the letter covers the shadow's upper left part,
    // while its far edges stay visible.
    EXPECT_EQ(dark->right - white->right, 10U);
    EXPECT_EQ(dark->bottom - white->bottom, 10U);
    EXPECT_EQ(pixel(after, 0, 0)[3], 255);
}

TEST_F(WatermarkTest, OneFontDrawsTheWholeTextTheFirstThatHasEveryLetter)
{
    const std::string nbsp = "\xC2\xA0";
    struct Case {
        std::string text;
        std::pair<std::string, std::string> expected; // the one font that gives the same picture
    };
    // The mixed text must come wholly from the Ethiopic font, Latin letters included, although the
    // Latin font is there too. In the last case a no-break space and a tab must not rule that font
    // out.
    const Case cases[] = {
        {"Hello", {"arial.ttf", kLatin}},
        {std::string("Hi ") + kSelam, {"ebrima.ttf", kEthiopic}},
        {kSelam + nbsp + "\t" + kSelam, {"ebrima.ttf", kEthiopic}}, // white space decides nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Picture before = opaque(400, 100);
        const WatermarkText mark = text_mark(c.text, 10, WatermarkPosition::Center);
        // The chosen font is not reported, so it is found by comparison: draw with all fonts, then
        // with the expected one alone, and the samples must be identical. This relies on the
        // folder being looked at anew for each call.
        use_all_fonts();
        const Picture with_all = apply_watermark(before, mark);
        use_fonts({c.expected});
        const Picture with_one = apply_watermark(before, mark);
        EXPECT_EQ(with_all.samples, with_one.samples);
        // Two pictures on which nothing was drawn would also be equal, so the mark must really
        // have changed something.
        EXPECT_NE(with_all.samples, before.samples);
    }
}

TEST_F(WatermarkTest, FontFailuresSayWhetherAnyFontWasFound)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> fonts;
        std::string text;
        std::string message;
    };
    const fs::path not_a_font = dir.write("junk.ttf", "not a font");
    // A file that has a known name but is not a font counts as no font at all. The other message
    // is kept for the case where fonts were loaded but none covers the text.
    const Case cases[] = {
        {{}, "Hello", "no font found for the watermark"},
        {{{"arial.ttf", not_a_font.string()}}, "Hello", "no font found for the watermark"},
        // Each letter has a font, but no font has both.
        {{{"arial.ttf", kLatin}, {"ebrima.ttf", kEthiopic}, {"segoeui.ttf", kBroad}},
         std::string(kSelam) + " \xD0\x96",
         "no installed font can draw this watermark text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        use_fonts(c.fonts);
        try {
            apply_watermark(opaque(50, 50), text_mark(c.text, 4, WatermarkPosition::Center));
            ADD_FAILURE() << "expected an error";
        } catch (const EngineError& error) {
            // Nothing is wrong with the picture: the text must not read as a damaged file.
            EXPECT_EQ(error.kind(), EngineError::Kind::Message);
            EXPECT_EQ(error.payload(), c.message);
        }
    }
    // Fonts are available again here, so the five-digit colour is the only thing left to refuse,
    // and it is reported as a wrong option instead of a plain message.
    use_all_fonts();
    try {
        apply_watermark(opaque(50, 50), text_mark("Hello", 4, WatermarkPosition::Center, "#12345"));
        ADD_FAILURE() << "expected an error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions);
    }
}

TEST_F(WatermarkTest, ALogoIsScaledToAShareOfTheWidthAndPlaced)
{
    struct Case {
        std::string logo_size;
        std::uint32_t width, height;
        float size;
        WatermarkPosition position;
        Box expected;
    };
    // In the first case 20 % of 1000 is 200 wide and 250 × 200 / 500 = 100 high, so centring
    // starts at (1000 − 200) / 2 = 400 and (800 − 100) / 2 = 350. The centred tall logo would
    // start at (100 − 400) / 2 = −150, so it is cut to rows 0 to 99.
    const Case cases[] = {
        {"500x250", 1000, 800, 20, WatermarkPosition::Center, {400, 350, 599, 449}},
        {"500x250", 1000, 800, 20, WatermarkPosition::TopRight, {1000 - 24 - 200, 24, 1000 - 24 - 1, 24 + 99}},
        // A tall logo is cut at the bottom edge, or at both when centred.
        {"10x400", 100, 100, 10, WatermarkPosition::TopLeft, {3, 3, 12, 99}},
        {"10x400", 100, 100, 10, WatermarkPosition::Center, {45, 0, 54, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo_size);
        const fs::path path = logo("red-" + c.logo_size + ".png", {"-size", c.logo_size, "xc:red"});
        const Picture before = opaque(c.width, c.height);
        const Picture after = apply_watermark(before, logo_mark(path, c.size, c.position));
        const auto box = changed_box(before, after);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->left, c.expected.left);
        EXPECT_EQ(box->top, c.expected.top);
        EXPECT_EQ(box->right, c.expected.right);
        EXPECT_EQ(box->bottom, c.expected.bottom);
        // The very first changed pixel must already be pure red: scaling may not fade the border
        // of a solid logo into the background.
        const std::uint8_t* inside = pixel(after, box->left, box->top);
        EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2], inside[3]}), (std::vector<int>{255, 0, 0, 255}));
    }
}

TEST_F(WatermarkTest, LogoPixelsBlendByTheirAlphaAndTheOpacity)
{
    struct Case {
        std::string colour;
        float opacity;
        std::vector<int> expected;
    };
    // Black at half opacity over white gives 255 × 0.5 = 127.5. The result's alpha stays 255 in
    // each case, because the picture underneath is opaque.
    const Case cases[] = {
        {"black", 0.5F, {128, 128, 128, 255}}, // 127.5 goes up
        {"black", 1.0F, {0, 0, 0, 255}},
        {"none", 1.0F, {255, 255, 255, 255}}, // transparent: the picture shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const fs::path path = logo(c.colour + ".png", {"-size", "20x20", "xc:" + c.colour});
        const Picture after =
            apply_watermark(opaque(100, 100), logo_mark(path, 50, WatermarkPosition::Center, c.opacity));
        // The logo is 50 pixels wide and centred, covering 25 to 74 on both axes, so (50, 50) lies
        // well inside it.
        const std::uint8_t* p = pixel(after, 50, 50);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), c.expected);
    }
}

TEST_F(WatermarkTest, TheResultIsAlways8BitRgba)
{
    use_all_fonts();
    const fs::path clear = logo("clear.png", {"-size", "20x20", "xc:none"});
    // Full white in 16 bits is 65535 and must become 255. A conversion that kept only part of the
    // range would show at the far corner, which neither mark touches.
    Picture grey = Picture::blank(30, 20, PixelLayout::Grey16);
    std::fill(grey.data<std::uint16_t>().begin(), grey.data<std::uint16_t>().end(), 65535);
    // The clear logo changes no visible pixel, yet the result must still be converted to RGBA.
    for (const Watermark& mark : {Watermark{logo_mark(clear, 50, WatermarkPosition::Center)},
                                  Watermark{text_mark("Hi", 4, WatermarkPosition::TopLeft)}}) {
        const Picture after = apply_watermark(grey, mark);
        EXPECT_EQ(after.layout, PixelLayout::Rgba8);
        EXPECT_EQ(after.width, 30U);
        EXPECT_EQ(pixel(after, 29, 19)[0], 255);
    }
}

TEST_F(WatermarkTest, ALogoThatCannotBeReadNamesTheWatermarkImage)
{
    // An absent file and an unreadable one must be told apart from a fault in the picture itself,
    // which is why the message starts with the logo's role.
    for (const fs::path& path : {dir / "missing.png", dir.write("broken.png", "not a picture")}) {
        try {
            apply_watermark(opaque(10, 10), logo_mark(path, 20, WatermarkPosition::Center));
            ADD_FAILURE() << "expected an error for " << path;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test for the prefix.
            EXPECT_EQ(error.payload().rfind("watermark image: ", 0), 0U) << error.payload();
        }
    }
}

// Marks far larger than the picture: only what lands on it is made (the whole marks
// would be about 9.6 and 13 gigapixels).
TEST_F(WatermarkTest, AHugeMarkCostsNoMoreThanItsVisiblePart)
{
    // At 20 % of 4000 the logo is 800 wide, so its height becomes 15000 × 800 = 12,000,000 rows,
    // of which only 2910 fit above the bottom margin.
    const fs::path tall = logo("tall.png", {"-size", "1x15000", "gradient:red-blue"});
    const Picture before = opaque(4000, 3000);
    const Picture after = apply_watermark(before, logo_mark(tall, 20, WatermarkPosition::BottomRight));
    const auto box = changed_box(before, after);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 4000U - 90 - 800);
    EXPECT_EQ(box->right, 4000U - 90 - 1);
    EXPECT_EQ(box->top, 0U);
    EXPECT_EQ(box->bottom, 3000U - 90 - 1);
    // Row 2909 is the last row of the logo, where the gradient has reached blue. Red here would
    // mean that the visible part was taken from the wrong end.
    const std::uint8_t* bottom = pixel(after, 3500, 2909);
    EXPECT_LE(bottom[0], 1);
    EXPECT_GE(bottom[2], 254);

    use_all_fonts();
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "Wide ";
    // 50 % of 4000 is a 2000 px font, as tall as the picture itself, for a text of 5000
    // characters.
    const Picture big = opaque(4000, 2000);
    const Picture marked = apply_watermark(big, text_mark(text, 50, WatermarkPosition::BottomRight));
    // 2000 px letters: the last "e" and its shadow reach the picture's lower rows.
    EXPECT_NE(marked.samples, big.samples);
}

} // namespace
} // namespace ruvo
