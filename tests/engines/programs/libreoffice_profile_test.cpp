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
    const std::string opened = "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                               "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>false</value></prop>"
                               "</item>\n";
    for (const std::string& settings : {std::string(), std::string("garbage"), head + other + "</oor:items>\n",
                                        head + opened + other + "</oor:items>\n"}) {
        SCOPED_TRACE(settings);
        const std::string locked = with_locked_settings(settings);
        EXPECT_EQ(count(locked, block_links), 1u);
        EXPECT_EQ(locked.find("<value>false</value></prop></item>\n</oor"), std::string::npos);
        EXPECT_EQ(count(locked, "BlockUntrustedRefererLinks"), 1u);
        EXPECT_EQ(count(locked, "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"), 1u);
        EXPECT_EQ(count(locked, "FirstRun"), settings.find("FirstRun") != std::string::npos ? 1u : 0u);
        EXPECT_EQ(with_locked_settings(locked), locked);
    }
}

TEST(LockedSettings, APreparedProfileHoldsThemInItsSettingsFile)
{
    const ScratchDir dir;
    const fs::path profile = dir / "data" / "profile";
    prepare_libreoffice_profile(profile);
    EXPECT_EQ((fs::status(profile).permissions() & fs::perms::all), fs::perms::owner_all);
    const std::string first = read_text_file(libreoffice_settings_file(profile));
    EXPECT_NE(first.find(block_links), std::string::npos);
    prepare_libreoffice_profile(profile);
    EXPECT_EQ(read_text_file(libreoffice_settings_file(profile)), first);
}

} // namespace
} // namespace ruvo
