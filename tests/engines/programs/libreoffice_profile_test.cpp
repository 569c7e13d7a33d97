/*
 * Checks the settings text that fixes LibreOffice's security options in a profile, first as a
 * plain text transformation and then as the file of a prepared profile. with_locked_settings takes
 * existing settings and returns them with the app's own items in place, while libreoffice_version
 * reads the version under which the first start is noted as done. prepare_libreoffice_profile
 * brings the two together on disk. The generated items are compared as exact text, so even a
 * change of attribute order or spacing in them fails here.
 */
#include "engines/programs/libreoffice_profile.h"

#include <gtest/gtest.h>

#include "fs/text_file.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

constexpr std::string_view block_links = "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                                         "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>"
                                         "</prop></item>";

std::size_t count(const std::string& text, std::string_view part)
{
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(LockedSettings, OursReplaceTheirOwnValuesAndOthersStay)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"x\">\n";
    const std::string other = "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
                              "oor:op=\"fuse\"><value>false</value></prop></item>\n";
    // The same property with the opposite value, as a user or LibreOffice could have left it; it
    // has to be replaced, not joined by a second item.
    const std::string opened = "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                               "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>false</value></prop>"
                               "</item>\n";
    for (const std::string& settings : {std::string(), std::string("garbage"), head + other + "</oor:items>\n",
                                        head + opened + other + "</oor:items>\n"}) {
        SCOPED_TRACE(settings);
        const std::string locked = with_locked_settings(settings);
        EXPECT_EQ(count(locked, block_links), 1u);
        // Both inputs with items end in a false value right before the closing tag, so text
        // returned unchanged, or with the locked items put in front, would match here.
        EXPECT_EQ(locked.find("<value>false</value></prop></item>\n</oor"), std::string::npos);
        // Counts the bare property name, so a leftover item with the value false would make it
        // two.
        EXPECT_EQ(count(locked, "BlockUntrustedRefererLinks"), 1u);
        EXPECT_EQ(count(locked, "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"), 1u);
        EXPECT_EQ(count(locked, "FirstRun"), settings.find("FirstRun") != std::string::npos ? 1u : 0u);
        // Locking settings that are already locked must give the same bytes, or the file would
        // grow or change with each preparation.
        EXPECT_EQ(with_locked_settings(locked), locked);
    }
}

// What LibreOffice ships: the schema's empty default comes before the product's own value.
constexpr std::string_view shipped_settings =
    "<oor:data><oor:component-schema oor:name=\"Setup\"><group oor:name=\"Product\">\n"
    "<prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\" oor:nillable=\"false\">\n<value/>\n</prop>\n"
    "<prop oor:name=\"ooSetupLastVersion\" oor:type=\"xs:string\" oor:nillable=\"true\"/>\n"
    "</group></oor:component-schema>\n<oor:component-data oor:name=\"Setup\"><node oor:name=\"Product\">\n"
    "<prop oor:name=\"ooSetupVersion\">\n        <value>7.4</value>\n      </prop>\n"
    "<prop oor:name=\"ooSetupVersionAboutBox\">\n<value>7.4.7.2</value>\n</prop>\n</node></oor:component-data>"
    "</oor:data>\n";

constexpr std::string_view first_start_done = "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                                              "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"
                                              "</prop></item>";

TEST(LibreOfficeVersion, IsTheProductVersionItsInstallationShips)
{
    const ScratchDir dir;
    dir.write("office/share/registry/main.xcd", std::string(shipped_settings));
    EXPECT_EQ(libreoffice_version(dir / "office"), std::optional<std::string>("7.4"));
    // A value holding a quote and markup is no version; it must not end up inside the settings
    // XML.
    dir.write("odd/share/registry/main.xcd", "<prop oor:name=\"ooSetupVersion\"><value>7.4\"/></value>");
    EXPECT_EQ(libreoffice_version(dir / "odd"), std::nullopt);
    EXPECT_EQ(libreoffice_version(dir / "none"), std::nullopt);
}

TEST(LockedSettings, TheFirstStartCountsAsDoneForTheInstalledVersion)
{
    // Settings noted by an earlier version: 7.3 has to give way to 7.4, while the empty settings
    // in the loop gain the item anew.
    const std::string older = "<?xml version=\"1.0\"?>\n<oor:items xmlns:oor=\"x\">\n<item "
                              "oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                              "oor:op=\"fuse\"><value>7.3</value></prop></item>\n</oor:items>\n";
    for (const std::string& settings : {std::string(), older}) {
        const std::string locked = with_locked_settings(settings, "7.4");
        EXPECT_EQ(count(locked, "ooSetupLastVersion"), 1u);
        EXPECT_EQ(count(locked, first_start_done), 1u);
        EXPECT_EQ(with_locked_settings(locked, "7.4"), locked);
    }
    // Without a version nothing is claimed, and what LibreOffice noted itself stays.
    EXPECT_EQ(count(with_locked_settings({}), "ooSetupLastVersion"), 0u);
    EXPECT_EQ(count(with_locked_settings(older), "<value>7.3</value>"), 1u);
}

TEST(LockedSettings, APreparedProfileHoldsThemInItsSettingsFile)
{
    const ScratchDir dir;
    dir.write("office/share/registry/main.xcd", std::string(shipped_settings));
    const fs::path profile = dir / "data" / "profile";
    prepare_libreoffice_profile(profile, dir / "office");
    // The mask drops special bits such as setgid, leaving the nine access bits to compare: the
    // owner has full access, group and others none.
    EXPECT_EQ((fs::status(profile).permissions() & fs::perms::all), fs::perms::owner_all);
    const std::string first = read_text_file(libreoffice_settings_file(profile));
    EXPECT_NE(first.find(block_links), std::string::npos);
    EXPECT_NE(first.find(first_start_done), std::string::npos);
    // Preparing an existing profile again must leave its settings file byte for byte as it was.
    prepare_libreoffice_profile(profile, dir / "office");
    EXPECT_EQ(read_text_file(libreoffice_settings_file(profile)), first);
}

} // namespace
} // namespace ruvo
