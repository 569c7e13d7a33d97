// The shell's facilities as the page calls them: dialogs, paths, app information.

#include <gtest/gtest.h>

#include "platform/shell/shell_support.h"

namespace ruvo::testing
{
namespace
{

// Starts a call in the page and leaves its answer in window.__answer.
void start_call(WebKitWebView* view, const std::string& command, const nlohmann::json& args)
{
    run_in_page(view, "window.__answer = undefined; window.__RUVO__.invoke('" + command + "', " + args.dump() +
                          ").then((v) => { window.__answer = {ok: v}; }, (e) => { window.__answer = {error: e}; }); "
                          "return null;");
}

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
    auto picked = t.home.write("docs/report.docx", "x");

    start_call(view, "plugin:dialog|open", {{"options", {{"multiple", true}, {"directory", false}}}});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", nullptr}}));

    start_call(view, "plugin:dialog|open", {{"defaultPath", picked.string()}});
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), picked.c_str());
    spin_for(std::chrono::milliseconds(200));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", picked.string()}}));

    start_call(view, "plugin:dialog|message", {{"message", "Delete it?"}, {"buttons", "OkCancel"}});
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(view), (nlohmann::json{{"ok", true}}));
}

TEST(Facilities, PathsAndAppInformation)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    auto call = [&](const std::string& command, const nlohmann::json& args) {
        start_call(view, command, args);
        return answer(view);
    };
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "appLocalData"}}),
              (nlohmann::json{{"ok", (t.home / "data" / "com.ruvotools.docs").string()}}));
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "appCache"}, {"path", "webkit"}}),
              (nlohmann::json{{"ok", (t.home / "cache" / "com.ruvotools.docs" / "webkit").string()}}));
    EXPECT_EQ(call("plugin:path|join", {{"paths", {"/a", "b", "c.txt"}}}), (nlohmann::json{{"ok", "/a/b/c.txt"}}));
    EXPECT_EQ(call("plugin:path|basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}), (nlohmann::json{{"ok", "c"}}));
    EXPECT_EQ(call("plugin:path|extname", {{"path", "/a/b/c.tar.gz"}}), (nlohmann::json{{"ok", "gz"}}));
    EXPECT_EQ(call("plugin:path|basename", nlohmann::json::object()),
              (nlohmann::json{{"error", "invalid args `path` for command `plugin:path|basename`: command "
                                        "plugin:path|basename missing required key path"}}));
    EXPECT_EQ(call("plugin:app|name", nlohmann::json::object()), (nlohmann::json{{"ok", "Ruvo Document Converter"}}));
    EXPECT_EQ(call("plugin:window|inner_size", nlohmann::json::object()),
              (nlohmann::json{{"ok", {{"width", 640}, {"height", 480}}}}));
    EXPECT_EQ(call("plugin:window|get_all_windows", nlohmann::json::object()), (nlohmann::json{{"ok", {"main"}}}));
}

} // namespace
} // namespace ruvo::testing
