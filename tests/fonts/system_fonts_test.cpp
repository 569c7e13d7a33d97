/*
 * Checks which texts need a font from the system and which file is then picked. needs_system_font
 * judges the characters, while find_system_font and installed_font look up a few known names, in
 * the folder given by RUVO_FONTS_DIR when it is set. The last test uses the fonts installed on the
 * machine instead.
 */
#include "fonts/system_fonts.h"

#include <gtest/gtest.h>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(SystemFonts, OnlyCharactersPastLatin1NeedASystemFont)
{
    struct Case {
        std::vector<std::string> texts;
        bool needed;
    };
    // One text past U+00FF is enough for the whole list: "plain" alone needs nothing, but the euro
    // sign beside it does.
    const Case cases[] = {
        {{}, false},
        {{"Straße", "café", "\xC3\xBF"}, false},          // up to U+00FF: Helvetica shows them
        {{"plain", "5 \xE2\x82\xAC"}, true},              // the euro sign
        {{"\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D"}, true}, // Ethiopic
        {{"\xFF\xFE"}, true},                             // bytes that are not UTF-8 count as U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(needs_system_font(c.texts), c.needed) << (c.texts.empty() ? "" : c.texts.back());
}

TEST(SystemFonts, AFontsFolderOfTheTestsIsTheOnlyPlaceLookedAt)
{
    ScratchDir dir;
    const ScopedEnv fonts("RUVO_FONTS_DIR", dir.path().string());
    // The folder is still empty, so a fallback to the machine's own fonts would show up here.
    EXPECT_EQ(find_system_font(), std::nullopt);
    std::filesystem::create_directory(dir / "ebrima.ttf"); // a folder is no font
    dir.write("arial.ttf", "a");
    EXPECT_EQ(find_system_font(), dir / "arial.ttf");
    // Both files now exist, and the answer changes: segoeui.ttf comes before arial.ttf.
    dir.write("segoeui.ttf", "s");
    EXPECT_EQ(find_system_font(), dir / "segoeui.ttf");
    EXPECT_EQ(installed_font("ebrima.ttf"), std::nullopt);
    EXPECT_EQ(installed_font("other.ttf"), std::nullopt);
}

TEST(SystemFonts, EachNameStandsForAnInstalledFontOfItsRole)
{
    for (const char* name : {"arial.ttf", "ebrima.ttf", "segoeui.ttf"}) {
        const auto path = installed_font(name);
        ASSERT_TRUE(path) << name << ": scripts/setup-deps installs the fonts";
        EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
    }
    // The path found need not carry the name asked for: ebrima.ttf leads here to a file with
    // Abyssinica in its name. The ASSERT_TRUE in the loop has already ended the test if this
    // result were empty.
    EXPECT_NE(installed_font("ebrima.ttf")->filename().string().find("Abyssinica"), std::string::npos);
    EXPECT_EQ(find_system_font(), installed_font("ebrima.ttf"));
    EXPECT_EQ(installed_font("times.ttf"), std::nullopt) << "only the three names mean anything";
}

} // namespace
} // namespace ruvo
