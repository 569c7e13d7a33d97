/*
 * Checks the rules that limit what the windows can do: which window label may call which command,
 * which URLs may be opened outside the app, and how script digests enter the content policy. The
 * last test pins the generated app context and its main window entry. The expected values are
 * written out, so a deliberate change to the grants or the window settings has to be repeated
 * here.
 */
#include "config/security.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/app_config.h"

namespace ruvo
{
namespace
{

TEST(GrantTable, HoldsEachOperationOnce)
{
    auto commands = granted_facility_commands();
    // The exact count makes an added or removed grant show up as a failure, even when no row below
    // names the command.
    EXPECT_EQ(commands.size(), 121u);
    // A set drops duplicates, so equal sizes mean that no command is listed twice.
    std::set<std::string_view> unique(commands.begin(), commands.end());
    EXPECT_EQ(unique.size(), commands.size());
}

TEST(GrantTable, DecidesByWindowLabel)
{
    struct Case {
        const char* command;
        const char* label;
        bool granted;
    };
    // The same command can be granted to one label and refused to another. Near misses matter as
    // well: "overlay" lacks the dash and number, and "main2" only begins with a granted label.
    const Case cases[] = {
        {"plugin:window|close", "overlay-0", true},    {"plugin:window|close", "overlay-12", true},
        {"plugin:window|close", "cursor-ring", false}, {"plugin:window|start_dragging", "recbar", true},
        {"plugin:event|listen", "preview", true},      {"plugin:dialog|open", "main", true},
        {"plugin:window|set_position", "main", false}, {"plugin:window|set_always_on_top", "overlay-1", false},
        {"plugin:window|set_title", "main", false},    {"plugin:global-shortcut|unregister_all", "main", false},
        {"plugin:process|exit", "main", false},        {"plugin:window|close", "overlay", false},
        {"plugin:window|close", "main2", false},       {"plugin:window|close", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(facility_command_granted(c.command, c.label), c.granted) << c.command << " from " << c.label;
    }
}

TEST(LabelMatches, StarMatchesAnyRun)
{
    // A star may also stand for nothing at all.
    EXPECT_TRUE(label_matches("overlay-*", "overlay-"));
    EXPECT_TRUE(label_matches("overlay-*", "overlay-3"));
    EXPECT_TRUE(label_matches("*-ring", "cursor-ring"));
    // The first star takes "X" and the second "YbZ", so the match must be able to go past the
    // first "b" it meets.
    EXPECT_TRUE(label_matches("a*b*c", "aXbYbZc"));
    // The pattern has to cover the whole label: after the last "c" a "Z" is left over, so this
    // fails.
    EXPECT_FALSE(label_matches("a*b*c", "aXbYcZ"));
    EXPECT_FALSE(label_matches("main", "mai"));
}

TEST(OpenerScope, WebMailAndPhoneOnly)
{
    EXPECT_TRUE(opener_url_allowed("https://ruvotools.com/docs"));
    EXPECT_TRUE(opener_url_allowed("HTTP://example.com"));
    EXPECT_TRUE(opener_url_allowed("mailto:help@ruvotools.com"));
    EXPECT_TRUE(opener_url_allowed("tel:+4912345"));
    EXPECT_FALSE(opener_url_allowed("file:///etc/passwd"));
    EXPECT_FALSE(opener_url_allowed("javascript:alert(1)"));
    EXPECT_FALSE(opener_url_allowed("ruvo://localhost/index.html"));
    // The scheme alone is not enough: a web address needs the "//" after it, and a mail address
    // needs something after the colon.
    EXPECT_FALSE(opener_url_allowed("https:relative"));
    EXPECT_FALSE(opener_url_allowed("/home/u/file.pdf"));
    EXPECT_FALSE(opener_url_allowed("mailto:"));
}

TEST(Policy, ScriptDigestsJoinScriptSrc)
{
    auto digest = csp_script_digest("alert(1)");
    // The well-known digest of this text.
    EXPECT_EQ(digest, "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
    std::vector<std::string> digests{digest};
    auto policy = csp_with_script_digests(kContentSecurityPolicy, digests);
    EXPECT_NE(policy.find("script-src 'self' " + digest + ";"), std::string::npos);
    // The policy grows by the digest and one space only, which shows that the digest was inserted
    // once and nothing else was lost or added.
    EXPECT_EQ(policy.size(), kContentSecurityPolicy.size() + digest.size() + 1);
}

TEST(AppContext, MainWindowEntry)
{
    auto context = generated_context(AssetTable(), AssetTable());
    EXPECT_EQ(context.product_name, "Ruvo Document Converter");
    EXPECT_EQ(context.identifier, "com.ruvotools.docs");
    EXPECT_EQ(context.version, "1.0.0");
    ASSERT_EQ(context.windows.size(), 1u);
    const WindowEntry* main = context.window("main");
    // The lookup returns a pointer, null for an unknown label, so it is checked before the fields
    // are read.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title, "Ruvo Document Converter");
    EXPECT_EQ(main->page, "index.html");
    EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(1100, 720));
    EXPECT_EQ(std::make_pair(main->min_width, main->min_height),
              std::make_pair(std::optional(820), std::optional(560)));
    EXPECT_TRUE(main->create_at_start);
    // The window is created at start but stays hidden until something shows it.
    EXPECT_FALSE(main->visible);
    EXPECT_EQ(context.updater.pubkey.size(), 152u);
    // Having grants does not make a label an entry here: "preview" may listen to events, yet the
    // context holds no window of that name.
    EXPECT_EQ(context.window("preview"), nullptr);
}

} // namespace
} // namespace ruvo
