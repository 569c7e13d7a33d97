/*
 * Keeps GTK's main loop turning on the test's own thread while a condition is polled, which lets a
 * test written as straight-line code wait for page scripts, dialogs and windows. Page scripts are
 * started asynchronously, and their JSON outcome is collected by a callback that runs during that
 * polling. The format chooser and the readiness check are built on such scripts, while the dialog
 * helper polls GTK directly. The test shell registers its command handler before starting, and on
 * destruction drops the shell first, then turns the loop once more.
 */
#include "shell/shell_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace ruvo::testing
{

// The condition is asked before the clock, so it runs at least once even with a zero limit. The
// limit is checked only between calls: a condition that waits itself, as one calling run_in_page
// does, can overrun it.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The iteration does not block, so a change made by another thread is noticed too. The
        // short sleep comes only when nothing was dispatched, which keeps an idle wait from using
        // a whole core.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void spin_for(std::chrono::milliseconds duration)
{
    auto end = std::chrono::steady_clock::now() + duration;
    // The limit is a second longer than the duration, so the condition normally ends the wait.
    spin_until([&] { return std::chrono::steady_clock::now() > end; }, duration + std::chrono::seconds(1));
}

nlohmann::json run_in_page(WebKitWebView* view, const std::string& body)
{
    struct Outcome {
        bool done = false;
        nlohmann::json value;
    } outcome;
    // The inner async function gives the body its own `return` and `await`. An undefined result
    // becomes null because JSON.stringify would otherwise drop the key, and the answer would then
    // have no "value" to unwrap.
    std::string wrapped = "try { const value = await (async () => { " + body +
                          " })(); return JSON.stringify({value: value === undefined ? null : value}); } "
                          "catch (e) { return JSON.stringify({error: String(e && e.message !== undefined ? "
                          "e.message : e)}); }";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                out->value = {{"error", std::string("script failed: ") + error->message}};
                g_error_free(error);
            } else {
                char* text = jsc_value_to_string(value);
                auto parsed = nlohmann::json::parse(text, nullptr, false);
                // {"value": 5} is unwrapped to 5, while {"error": "x"} has no "value" and is
                // passed on whole. Parsing is told not to throw, since an exception must not leave
                // through GLib's C frames.
                out->value = parsed.is_object() && parsed.contains("value") ? parsed["value"] : parsed;
                g_free(text);
                g_object_unref(value);
            }
            // Set after either branch, so a failed script ends the wait at once instead of running
            // into the time limit.
            out->done = true;
        },
        &outcome);
    if (!spin_until([&] { return outcome.done; })) return {{"error", "timed out"}};
    return outcome.value;
}

std::string choose_target_format(WebKitWebView* view, const std::string& format)
{
    // Dumping the format as JSON makes it a quoted script literal. Assigning `value` from a script
    // fires no change event, so one is dispatched by hand, and a frame passes before the value is
    // read back.
    const nlohmann::json value =
        run_in_page(view, R"(const select = document.querySelector('[data-testid="docs-format"]');
        select.value = )" + nlohmann::json(format).dump() +
                              R"(;
        select.dispatchEvent(new Event('change', {bubbles: true}));
        await new Promise((resolve) => requestAnimationFrame(resolve));
        return select.value;)");
    // An answer that is no string, such as an error object, is returned as its JSON text, so a
    // failed comparison shows the cause.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

GtkWindow* find_dialog(GType type)
{
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_WINDOW(item->data);
        }
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(windows);
    return found;
}

std::pair<int, int> page_point_on_screen(WebKitWebView* view, int x, int y)
{
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int in_top_x = 0, in_top_y = 0, left = 0, top_edge = 0;
    // With the view 30 pixels below the top of a window whose origin is (100, 50), page point (10,
    // 20) becomes (10, 50) here and (110, 100) on the screen.
    gtk_widget_translate_coordinates(widget, top, x, y, &in_top_x, &in_top_y);
    gdk_window_get_origin(gtk_widget_get_window(top), &left, &top_edge);
    return {left + in_top_x, top_edge + in_top_y};
}

// A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
// failure.
void pick_in_dialog(GtkFileChooserAction expected, const std::filesystem::path& path)
{
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }))
        << "no file dialog for " << path;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), expected);
    gtk_file_chooser_select_filename(chooser, path.c_str());
    // The dialog reads the folder before the selection holds.
    auto selected = [&] {
        char* name = gtk_file_chooser_get_filename(chooser);
        bool same = name != nullptr && path == name;
        g_free(name);
        return same;
    };
    ASSERT_TRUE(spin_until(selected)) << "the dialog did not select " << path;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

WindowEntry test_window(const std::string& label, const std::string& page, bool visible)
{
    WindowEntry entry;
    entry.label = label;
    entry.page = page;
    entry.title = "test " + label;
    entry.width = 640;
    entry.height = 480;
    entry.visible = visible;
    return entry;
}

// The ScratchDir base is constructed before the members, so its path can be used in their
// initialisers.
TestHome::TestHome()
    : env_home("HOME", path().string()), env_data("XDG_DATA_HOME", (*this / "data").string()),
      env_config("XDG_CONFIG_HOME", (*this / "config").string()),
      env_cache("XDG_CACHE_HOME", (*this / "cache").string())
{
}

TestShell::TestShell(AssetTable assets, std::vector<WindowEntry> windows)
{
    AppContext context = generated_context(assets, AssetTable());
    // Replaces the configured windows, so an empty list leaves none to be created from the
    // configuration.
    context.windows = std::move(windows);
    ShellOptions options;
    options.single_instance = false;
    shell = std::make_unique<Shell>(std::move(context), options);
    shell->on_invoke(
        [this](const std::string& name, const nlohmann::json& args, const std::string& label, BridgeReplyFn reply) {
            // Recorded before the name is looked at, so commands this handler declines by
            // returning false are listed too.
            invoked.push_back(name);
            if (name == "echo") {
                // Answers from another thread, as task commands do.
                std::thread([reply, args, label] {
                    reply(true, nlohmann::json{{"args", args}, {"label", label}}.dump());
                }).detach();
                return true;
            }
            if (name == "fail") {
                reply(false, "File not found: /nowhere");
                return true;
            }
            if (name == "take_intent") {
                reply(true, "null");
                return true;
            }
            return false;
        });
    // An ASSERT cannot be used in a constructor, so a failed start is reported and the object
    // still exists.
    EXPECT_TRUE(shell->start(0, nullptr));
}

TestShell::~TestShell()
{
    // Destroyed here, ahead of the members, so the home folder and its environment are still in
    // place while the shell closes.
    shell.reset();
    // Let WebKit finish what the closed views left queued.
    spin_for(std::chrono::milliseconds(20));
}

WebKitWebView* TestShell::view(const std::string& label) const
{
    return static_cast<WebKitWebView*>(shell->web_view(label));
}

bool TestShell::wait_ready(const std::string& label)
{
    return spin_until([&] {
        // An error or timeout object is not equal to true, so a page that cannot answer yet is
        // simply asked again.
        auto ready = run_in_page(view(label), "return !!(window.__pageRecord && window.__pageRecord.ready);");
        return ready == true;
    });
}

WebKitWebView* TestShell::open(const WindowEntry& entry)
{
    std::string error;
    EXPECT_TRUE(shell->create_window(entry, &error)) << error;
    EXPECT_TRUE(wait_ready(entry.label)) << "the page of " << entry.label << " did not get ready";
    return view(entry.label);
}

} // namespace ruvo::testing
