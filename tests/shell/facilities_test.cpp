// The shell's facilities as the page calls them: dialogs, paths, app information, the
// theme, and the answers when the operation or its target is missing.

#include <gtest/gtest.h>

#include "shell/program_shell.h"
#include "shell/shell_support.h"

namespace ruvo::testing
{
namespace
{

// Starts a call in the page and leaves its answer in window.__answer.
void start_call(WebKitWebView* view, const std::string& command, const nlohmann::json& args)
{
    // The earlier answer is reset first, so answer() cannot take the result of a previous call for
    // this one. The script returns null without awaiting the promise: a dialog call settles only
    // once the test has responded to the dialog, so waiting here would block the test. The
    // arguments go in as JSON, which is a valid JavaScript literal, while the command is put
    // between single quotes as it is and must not contain one.
    run_in_page(view, "window.__answer = undefined; window.__RUVO__.invoke('" + command + "', " + args.dump() +
                          ").then((v) => { window.__answer = {ok: v}; }, (e) => { window.__answer = {error: e}; }); "
                          "return null;");
}

// Turns the main loop until the call made by start_call has settled. Null can stand for "still
// pending" because a settled call is always an object: a command that answers null arrives as
// {"ok": null}. If the wait runs out, the result stays null and matches no expected answer.
nlohmann::json answer(WebKitWebView* view)
{
    nlohmann::json result;
    spin_until([&] {
        return !(result = run_in_page(view, "return window.__answer === undefined ? null : window.__answer;"))
                    .is_null();
    });
    return result;
}

TEST(Facilities, FileDialogsAnswerPathsOrNull)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    // The file must exist before the chooser is asked to select it further down.
    auto picked = t.home.write("docs/report.docx", "x");

    start_call(view, "plugin:dialog|open", {{"options", {{"multiple", true}, {"directory", false}}}});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    // The page's call stays pending until the dialog gets a response; this one stands in for the
    // user pressing Cancel.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", nullptr}}));

    // Without "multiple" the answer is a single path as a string, not a list.
    start_call(view, "plugin:dialog|open", {{"defaultPath", picked.string()}});
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), picked.c_str());
    // The chooser reads the folder before it selects the file: on a busy machine that takes a while.
    ASSERT_TRUE(spin_until([&] {
        // GTK returns null while nothing is selected, and a path must not be built from null.
        // Otherwise the string is a new copy on each turn, so it is freed on each turn.
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        const bool selected = chosen != nullptr && picked == std::filesystem::path(chosen);
        g_free(chosen);
        return selected;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", picked.string()}}));

    start_call(view, "plugin:dialog|message", {{"message", "Delete it?"}, {"buttons", "OkCancel"}});
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", true}}));
}

// The patterns GTK holds for the file chooser's filters.
std::vector<std::string> filter_patterns(GtkFileChooser* chooser)
{
    std::vector<std::string> patterns;
    // The caller owns the list but the chooser owns the filters in it, so only the list itself is
    // freed at the end.
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item != nullptr; item = item->next) {
        // GTK 3 has no getter for the patterns of a filter, so they are read from its serialised
        // form: the name, then an array of pairs of a kind and a rule text.
        GVariant* description = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(item->data));
        GVariantIter* rules = nullptr;
        const char* name = nullptr;
        // "&s" lends a pointer into the variant instead of copying, so the name is valid only
        // until the variant is released. The iterator is allocated here and has to be freed.
        g_variant_get(description, "(&sa(us))", &name, &rules);
        guint32 kind = 0;
        const char* rule = nullptr;
        // The rule is borrowed too, and is copied into the pattern string before the variant goes.
        // The kind is read only because the format has it; the resulting text does not show it.
        while (g_variant_iter_next(rules, "(u&s)", &kind, &rule))
            patterns.push_back(std::string(name) + ": " + rule);
        g_variant_iter_free(rules);
        g_variant_unref(description);
    }
    g_slist_free(filters);
    return patterns;
}

TEST(Facilities, FileFiltersMatchExtensionsInAnyCase)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    // Each ASCII letter becomes a pair of both cases, so "Md" gives *.[mM][dD], while digits, dots
    // and the accented letter stay as they are: "7z" gives *.7[zZ]. The number 3 is no extension
    // and is skipped, the filter without a name is called "Files", and the one without extensions
    // adds no pattern.
    start_call(view, "plugin:dialog|open",
               {{"filters",
                 {{{"name", "Documents"}, {"extensions", {"docx", "Md", "7z", "tar.gz", "\u00e9", 3}}},
                  {{"extensions", {"pdf"}}},
                  {{"name", "no extensions"}}}}});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    EXPECT_EQ(filter_patterns(GTK_FILE_CHOOSER(dialog)),
              (std::vector<std::string>{"Documents: *.[dD][oO][cC][xX]", "Documents: *.[mM][dD]", "Documents: *.7[zZ]",
                                        "Documents: *.[tT][aA][rR].[gG][zZ]", "Documents: *.\u00e9",
                                        "Files: *.[pP][dD][fF]"}));
    // The call is still pending after the filters are read, so the dialog is cancelled to let it
    // settle.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", nullptr}}));
}

TEST(Facilities, AnswersWhenTheOperationOrItsWindowIsMissing)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    struct Case {
        const char* command;
        nlohmann::json args;
        nlohmann::json expected;
    };
    const nlohmann::json nowhere{{"label", "nowhere"}};
    // The order matters for the window rows: "is_visible" on "main" comes after the "close" of an
    // unknown label, so it also shows that the wrong window was not closed. Listing the webviews
    // ignores the label, whereas listing the windows refuses an unknown one. An argument of the
    // wrong type, such as the number 3 for a URL, is reported in the same words as a missing one.
    const Case cases[] = {
        // Granted, but no part of the shell serves them.
        {"plugin:tray|new", {}, {{"error", "Command plugin:tray|new not found"}}},
        {"plugin:updater|install", {}, {{"error", "Command plugin:updater|install not found"}}},
        // An update handle the page never got.
        {"plugin:updater|download_and_install",
         {{"rid", 99}},
         {{"error", "the update is no longer offered; check again"}}},
        // A label that names no window.
        {"plugin:window|is_visible", nowhere, {{"error", "window not found"}}},
        {"plugin:window|close", nowhere, {{"error", "window not found"}}},
        {"plugin:window|get_all_windows", nowhere, {{"error", "window not found"}}},
        {"plugin:webview|webview_size", nowhere, {{"error", "webview not found"}}},
        {"plugin:webview|get_all_webviews", nowhere, {{"ok", {{{"label", "main"}, {"windowLabel", "main"}}}}}},
        {"plugin:window|is_visible", {{"label", "main"}}, {{"ok", true}}},
        // Required arguments.
        {"plugin:event|emit_to",
         {{"event", "x"}},
         {{"error", "invalid args `target` for command `plugin:event|emit_to`: command plugin:event|emit_to missing "
                    "required key target"}}},
        {"plugin:opener|open_url",
         {{"url", 3}},
         {{"error", "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url "
                    "missing required key url"}}},
    };
    for (const auto& c : cases) {
        // A case written with {} holds a null JSON value; the page must be given an empty object
        // instead.
        start_call(view, c.command, c.args.is_null() ? nlohmann::json::object() : c.args);
        EXPECT_EQ(answer(view), c.expected) << c.command << " " << c.args.dump();
    }
}

TEST(Facilities, PathsAndAppInformation)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    auto call = [&](const std::string& command, const nlohmann::json& args) {
        start_call(view, command, args);
        return answer(view);
    };
    // The expected folders lie below the test's own home, and a "path" argument is appended to the
    // folder: "webkit" ends up inside the cache folder of the app.
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "appLocalData"}}),
              (nlohmann::json{{"ok", (t.home / "data" / "com.ruvotools.docs").string()}}));
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "appCache"}, {"path", "webkit"}}),
              (nlohmann::json{{"ok", (t.home / "cache" / "com.ruvotools.docs" / "webkit").string()}}));
    EXPECT_EQ(call("plugin:path|join", {{"paths", {"/a", "b", "c.txt"}}}), (nlohmann::json{{"ok", "/a/b/c.txt"}}));
    EXPECT_EQ(call("plugin:path|basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}), (nlohmann::json{{"ok", "c"}}));
    // Only the last extension counts, and it comes without its dot: "c.tar.gz" gives "gz".
    EXPECT_EQ(call("plugin:path|extname", {{"path", "/a/b/c.tar.gz"}}), (nlohmann::json{{"ok", "gz"}}));
    EXPECT_EQ(call("plugin:path|basename", nlohmann::json::object()),
              (nlohmann::json{{"error", "invalid args `path` for command `plugin:path|basename`: command "
                                        "plugin:path|basename missing required key path"}}));
    EXPECT_EQ(call("plugin:app|name", nlohmann::json::object()), (nlohmann::json{{"ok", "Ruvo Document Converter"}}));
    EXPECT_EQ(call("plugin:window|inner_size", nlohmann::json::object()),
              (nlohmann::json{{"ok", {{"width", 640}, {"height", 480}}}}));
    EXPECT_EQ(call("plugin:window|get_all_windows", nlohmann::json::object()), (nlohmann::json{{"ok", {"main"}}}));
}

// The setting belongs to the whole process, not to one window.
bool gtk_prefers_dark()
{
    // g_object_get writes a gboolean, which is an int, through this pointer; a C++ bool would be
    // too small for it.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

// The page's theme reaches what GTK draws itself (the open list of a drop-down) and the
// colour scheme WebKit reports to every page; null hands both back to the desktop.
TEST(Facilities, ThemeSetsTheLookGtkDrawsWith)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    auto call = [&](const nlohmann::json& args) {
        start_call(view, "plugin:window|set_theme", args);
        return answer(view);
    };
    // The page's answer comes back as JSON and is compared with a bool by the callers. They poll
    // it, because the page may learn of a new scheme later than GTK does.
    auto page_dark = [&] { return run_in_page(view, "return matchMedia('(prefers-color-scheme: dark)').matches;"); };
    // This has to be read before the first set_theme, which overwrites the same setting.
    const bool desktop = gtk_prefers_dark();

    EXPECT_EQ(call({{"value", "dark"}}), (nlohmann::json{{"ok", nullptr}}));
    // No waiting here: the setting must already be changed when the call is answered.
    EXPECT_TRUE(gtk_prefers_dark());
    start_call(view, "plugin:window|theme", nlohmann::json::object());
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", "dark"}}));
    EXPECT_TRUE(spin_until([&] { return page_dark() == true; }));

    EXPECT_EQ(call({{"value", "light"}}), (nlohmann::json{{"ok", nullptr}}));
    EXPECT_FALSE(gtk_prefers_dark());
    EXPECT_TRUE(spin_until([&] { return page_dark() == false; }));

    // Anything else is refused and changes nothing.
    EXPECT_EQ(call({{"value", "blue"}}),
              (nlohmann::json{{"error", "invalid args `value` for command `plugin:window|set_theme`: unknown variant "
                                        "\"blue\", expected `light` or `dark`"}}));
    EXPECT_FALSE(gtk_prefers_dark());

    // Dark is set again so that null has something to undo. On a light desktop, going from light
    // to null would look the same whether or not it worked.
    EXPECT_EQ(call({{"value", "dark"}}), (nlohmann::json{{"ok", nullptr}}));
    EXPECT_EQ(call({{"value", nullptr}}), (nlohmann::json{{"ok", nullptr}}));
    EXPECT_EQ(gtk_prefers_dark(), desktop);
    EXPECT_TRUE(spin_until([&] { return page_dark() == desktop; }));
}

// The choice on the settings screen reaches GTK. Going from dark straight back to the
// desktop's look is the case to watch: WebKit answers the page's colour-scheme query
// from the same GTK setting, so the page must not be left dark by its own choice.
TEST(Facilities, ThemeChosenOnTheSettingsScreenReachesGtk)
{
    ProgramShell program(RUVO_PROGRAMS_DIR);
    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    const bool desktop = gtk_prefers_dark();
    // Opens the settings (again, should the page land elsewhere as it starts) and picks
    // the theme there.
    auto choose = [&](const std::string& theme) {
        // Each turn looks for the theme's radio button. If it is there, it is clicked and the wait
        // ends; if not, the settings toggle is clicked, where there is one, and the next turn
        // looks again.
        return spin_until([&] {
            return run_in_page(view, "const choice = document.querySelector('input[name=\"theme\"][value=\"" + theme +
                                         "\"]'); if (choice) { choice.click(); return true; } "
                                         "document.querySelector('[data-testid=\"settings-toggle\"]')?.click(); "
                                         "return false;") == true;
        });
    };
    // The page's look: whether it is dark, and the colour scheme its form controls get.
    auto page_look = [&] {
        // The class and the computed colour scheme are read together, so a page that changed only
        // one of them does not match.
        return run_in_page(view, "const root = document.documentElement; "
                                 "return [root.classList.contains('dark'), getComputedStyle(root).colorScheme];");
    };
    const nlohmann::json dark_look = {true, "dark"}, light_look = {false, "light"};

    ASSERT_TRUE(choose("dark"));
    // The click gives the test no answer to wait for, so the GTK setting is polled here, unlike
    // after a direct set_theme call.
    EXPECT_TRUE(spin_until([&] { return gtk_prefers_dark(); }));
    EXPECT_TRUE(spin_until([&] { return page_look() == dark_look; })) << page_look();

    // The expected look depends on the machine: whatever GTK preferred before the first choice
    // must return, in the page as well.
    ASSERT_TRUE(choose("system"));
    EXPECT_TRUE(spin_until([&] { return gtk_prefers_dark() == desktop; }));
    EXPECT_TRUE(spin_until([&] { return page_look() == (desktop ? dark_look : light_look); })) << page_look();

    // On a dark desktop this step shows that an explicit light choice overrides the desktop's
    // look.
    ASSERT_TRUE(choose("light"));
    EXPECT_TRUE(spin_until([&] { return !gtk_prefers_dark(); }));
    EXPECT_TRUE(spin_until([&] { return page_look() == light_look; })) << page_look();
}

} // namespace
} // namespace ruvo::testing
