/*
 * Checks how the program registers itself to start with the session, and what it answers about the
 * Print Screen key on Linux. Tests that touch the entry first create a FakeHome, which points HOME
 * and the XDG variables at a scratch folder, so the real session is left alone. The quoting test
 * needs no such guard, since it only looks at generated text.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/fake_home.h"
#include "platform/folders.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

TEST(Autostart, WritesAndRemovesTheSessionEntry)
{
    testing::FakeHome home;
    const auto entry = home.config() / "autostart" / "com.ruvotools.docs.desktop";
    EXPECT_EQ(autostart_entry_path(), entry);
    EXPECT_FALSE(autostart_enabled());

    // The call returns the state that holds afterwards: true once on, false once off, and false
    // again when it was off already.
    EXPECT_TRUE(set_autostart(true));
    EXPECT_TRUE(autostart_enabled());
    // The newlines at both ends make this match a whole line, so extra arguments or a quoted path
    // would fail it.
    EXPECT_NE(testing::read_file(entry).find("\nExec=" + executable_path()->string() + " --minimized\n"),
              std::string::npos);

    EXPECT_FALSE(set_autostart(false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(set_autostart(false)); // already off

    // The file exists here, yet autostart counts as off: Hidden=true decides, so the answer cannot
    // rest on existence alone.
    home.dir().write(".config/autostart/com.ruvotools.docs.desktop", "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(autostart_enabled());
}

TEST(Autostart, QuotesAProgramPathThatNeedsIt)
{
    // A plain path stays bare, while a space, a percent sign, a dollar or a quote puts it in
    // quotes. A percent sign is doubled because a single one starts a field code in Exec. A dollar
    // or quote gets two backslashes in the file, written as four in these literals: one for the
    // quoting, doubled by the escaping of string values.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/opt/ruvo/ruvo", "Exec=/opt/ruvo/ruvo --minimized"},
        {"/opt/My Apps/ruvo", "Exec=\"/opt/My Apps/ruvo\" --minimized"},
        {"/opt/100%/ruvo", "Exec=\"/opt/100%%/ruvo\" --minimized"},
        {"/opt/a$b\"c/ruvo", "Exec=\"/opt/a\\\\$b\\\\\"c/ruvo\" --minimized"},
    };
    for (const auto& [program, line] : cases) {
        EXPECT_NE(autostart_entry_text(program).find("\n" + line + "\n"), std::string::npos) << program;
    }
}

TEST(Autostart, AFailureIsReportedInTheCommandsWords)
{
    testing::FakeHome home;
    // A plain file in the folder's place makes the write fail for every user, even root, whom file
    // permissions would not stop.
    home.dir().write(".config/autostart", "a file where the folder should be");
    const std::string text = testing::error_text([] { set_autostart(true); });
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the system's reason open.
    EXPECT_EQ(text.rfind("could not change start with Windows: ", 0), 0U) << text;
}

TEST(PrintScreen, NoLinuxDesktopKeepsTheKeyAndWithoutSettingsTheOpenFailsClearly)
{
    EXPECT_FALSE(snipping_tool_owns_prtscn());
    testing::ScratchDir empty;
    // With an empty folder as the whole PATH, no settings program can be found, whatever is
    // installed.
    testing::ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(keyboard_settings_command());
    EXPECT_EQ(testing::error_text(open_prtscn_settings),
              "this desktop has no keyboard settings that the program knows how to open");
}

} // namespace
} // namespace ruvo
