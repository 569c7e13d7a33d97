// Windows by label: events, shared storage, the main window's intents and size.

#include <gtest/gtest.h>

#include "app/run.h"
#include "shell/shell_events.h"
#include "shell/shell_support.h"
#include "shell/window_manager.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

nlohmann::json received(WebKitWebView* view)
{
    return run_in_page(view, "return window.__received || [];");
}

void record_events(WebKitWebView* view, const std::string& event)
{
    // The answer to a later call comes after the shell took the listener in.
    run_in_page(view, "window.__received = window.__received || []; window.__RUVO__.listen('" + event +
                          "', (p) => window.__received.push({event: '" + event +
                          "', payload: p})); await window.__RUVO__.invoke('plugin:app|version'); return null;");
}

TEST(Windows, EventsReachTheirTargetsWithThePayloadIntact)
{
    TestShell t;
    auto* main = t.open(test_window("main"));
    auto* preview = t.open(test_window("preview"));
    record_events(main, "job://status");
    record_events(preview, "job://status");
    record_events(preview, "preview://update");

    // A payload that would break out of any script it were pasted into.
    nlohmann::json payload = {{"id", "a\"b'c</script>`${x}`\u2028"}, {"status", {{"state", "done"}}}};
    t.shell->emit("job://status", payload);
    t.shell->emit_to("preview", "preview://update", nullptr);
    // Emitted from a worker thread, as job events are.
    std::thread([&] { t.shell->emit("job://status", 7); }).join();
    auto expect = nlohmann::json::array(
        {{{"event", "job://status"}, {"payload", payload}}, {{"event", "job://status"}, {"payload", 7}}});
    ASSERT_TRUE(spin_until([&] { return received(main).size() == 2; }));
    EXPECT_EQ(received(main), expect);
    ASSERT_TRUE(spin_until([&] { return received(preview).size() == 3; }));
    EXPECT_EQ(received(preview)[1], (nlohmann::json{{"event", "preview://update"}, {"payload", nullptr}}));

    // A page's own emit goes through the shell to the other window; an unlistened event
    // is not delivered.
    run_in_page(preview, "await window.__RUVO__.emitTo('main', 'job://status', {from: 'preview'}); return null;");
    ASSERT_TRUE(spin_until([&] { return received(main).size() == 3; }));
    EXPECT_EQ(received(main)[2]["payload"], (nlohmann::json{{"from", "preview"}}));
    run_in_page(main, "const id = window.__RUVO__.listen('x://y', () => { window.__received.push('x'); }); "
                      "await window.__RUVO__.invoke('plugin:app|version'); window.__RUVO__.unlisten(id); "
                      "await window.__RUVO__.invoke('plugin:app|version'); return null;");
    t.shell->emit("x://y", 1);
    spin_for(std::chrono::milliseconds(200));
    EXPECT_EQ(received(main).size(), 3u);
}

TEST(Windows, ProgramEventsReachThePageWithBytesThatAreNotUtf8Replaced)
{
    TestShell t;
    auto* main = t.open(test_window("main"));
    record_events(main, "job://status");
    ShellEvents events(*t.shell);
    // A file name from disk need not be UTF-8; the event still goes out.
    events.emit("job://status", nlohmann::ordered_json{{"id", "a\xff"}, {"n", 1}});
    events.emit_to("main", "job://status", nlohmann::ordered_json{{"id", "b"}});
    events.emit_to("preview", "job://status", nlohmann::ordered_json{{"id", "nowhere"}});
    auto expect = nlohmann::json::array({{{"event", "job://status"}, {"payload", {{"id", "a\uFFFD"}, {"n", 1}}}},
                                         {{"event", "job://status"}, {"payload", {{"id", "b"}}}}});
    ASSERT_TRUE(spin_until([&] { return received(main).size() == 2; }));
    spin_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received(main), expect);
}

TEST(Windows, LocalStorageIsSharedAndChangesReachOtherWindows)
{
    TestShell t;
    auto* first = t.open(test_window("main"));
    auto* second = t.open(test_window("overlay-0"));
    run_in_page(second, "window.__storage = []; addEventListener('storage', (e) => window.__storage.push([e.key, "
                        "e.newValue])); return null;");
    run_in_page(first, "localStorage.setItem('ruvo-settings', '{\"theme\":\"dark\"}'); return null;");
    // The other window's copy catches up shortly after the write.
    EXPECT_TRUE(spin_until(
        [&] { return run_in_page(second, "return localStorage.getItem('ruvo-settings');") == "{\"theme\":\"dark\"}"; },
        testing::kEventLimit));
    EXPECT_TRUE(
        spin_until([&] { return run_in_page(second, "return window.__storage.length;") == 1; }, testing::kEventLimit));
    EXPECT_EQ(run_in_page(second, "return window.__storage[0];"),
              nlohmann::json::array({"ruvo-settings", "{\"theme\":\"dark\"}"}));
}

TEST(Windows, MainWindowOpensWithItsIntents)
{
    // The configuration's own entry: created hidden at start.
    WindowEntry main = *generated_context(AssetTable(), AssetTable()).window("main");
    TestShell t(fixture_page_assets(), {main});
    PendingIntent pending;
    t.shell->on_invoke([&](const std::string& name, const nlohmann::json&, const std::string&, BridgeReplyFn reply) {
        if (name != "take_intent") return false;
        reply(true, take_intent(pending).dump());
        return true;
    });
    // Created hidden at start; shown by the first open.
    auto* window = GTK_WIDGET(t.shell->gtk_window("main"));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(window));
    ASSERT_TRUE(t.wait_ready("main"));
    open_main_with_intent(*t.shell, pending, std::nullopt);
    EXPECT_TRUE(gtk_widget_get_visible(window));

    // Two intents before the page takes one: the page gets the second, then nothing.
    auto* view = t.view("main");
    open_main_with_intent(*t.shell, pending, Intent{"/screenshot", "/home/u/Pictures/shot.png"});
    open_main_with_intent(*t.shell, pending, Intent{"/settings", std::nullopt});
    ASSERT_TRUE(spin_until([&] { return run_in_page(view, "return window.__pageRecord.events.length;") == 3; }));
    EXPECT_EQ(run_in_page(view, "return window.__pageRecord.events[0];"),
              (nlohmann::json{{"event", "app://intent"}, {"payload", nullptr}}));
    ASSERT_TRUE(spin_until([&] { return run_in_page(view, "return window.__pageRecord.intents.length;") == 4; }));
    auto intents = run_in_page(view, "return window.__pageRecord.intents;");
    EXPECT_TRUE(std::count(intents.begin(), intents.end(), nlohmann::json{{"route", "/settings"}, {"edit", nullptr}}) ==
                1)
        << intents;
    EXPECT_EQ(std::count(intents.begin(), intents.end(), nlohmann::json(nullptr)), 3) << intents;

    // Cannot be made smaller than its minimum.
    gtk_window_resize(GTK_WINDOW(window), 400, 300);
    spin_for(std::chrono::milliseconds(300));
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    EXPECT_GE(width, 820);
    EXPECT_GE(height, 560);

    // Closed while another window keeps the program running: made again from its entry.
    t.open(test_window("preview"));
    gtk_widget_destroy(window);
    ASSERT_FALSE(t.shell->has_window("main"));
    open_main_with_intent(*t.shell, pending, Intent{"/recorder", "/home/u/Videos/rec.mp4"});
    ASSERT_TRUE(t.shell->has_window("main"));
    ASSERT_TRUE(t.wait_ready("main"));
    ASSERT_TRUE(spin_until([&] {
        return run_in_page(t.view("main"),
                           "return window.__pageRecord.intents.some((i) => i && i.route === '/recorder');") == true;
    }));
}

TEST(Windows, SecondLaunchHandsOverAndEnds)
{
    // The shell's own guard under a private name, so a running program is not disturbed.
    const std::string name = "ruvo-test-instance-" + std::to_string(::getpid());
    ScratchDir home;
    ScopedEnv env_home("HOME", home.path().string());
    AppContext context = generated_context(fixture_page_assets(), AssetTable());
    context.windows = {test_window("main")};
    ShellOptions options;
    options.instance_name = name;
    Shell shell(std::move(context), options);
    std::vector<std::vector<std::string>> launches;
    shell.on_second_instance([&](Shell&, std::vector<std::string> args, std::string) { launches.push_back(args); });
    ASSERT_TRUE(shell.start(0, nullptr));

    auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            execl(self.c_str(), self.c_str(), "--second-instance", name.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(pid);
    }
    ASSERT_TRUE(spin_until([&] { return launches.size() == 3; }));
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(launches[0], std::vector<std::string>{"--ignored"});
}

// A window its page hides comes back where the user had put it, not where the window
// manager would place a new one.
TEST(Windows, AWindowItsPageHidesComesBackWhereItWas)
{
    TestWindowManager window_manager;
    TestShell t;
    auto* view = t.open(test_window("main"));
    auto* window = GTK_WINDOW(t.shell->gtk_window("main"));
    const auto position = [window] {
        std::pair<int, int> at;
        gtk_window_get_position(window, &at.first, &at.second);
        return at;
    };
    // Moved as the user moves it, through the window manager: GTK does not hear of it.
    gdk_window_move(gtk_widget_get_window(GTK_WIDGET(window)), 137, 91);
    ASSERT_TRUE(spin_until([&] {
        return position() == std::pair{137, 91};
    })) << position().first
        << "," << position().second;

    run_in_page(view, "await window.__RUVO__.invoke('plugin:window|hide'); return null;");
    ASSERT_TRUE(spin_until([&] { return !t.shell->window_visible("main"); }));
    run_in_page(view, "await window.__RUVO__.invoke('plugin:window|show'); return null;");
    ASSERT_TRUE(spin_until([&] { return t.shell->window_visible("main"); }));
    // The window manager places it on its own time: long enough to have moved it.
    spin_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(spin_until([&] {
        return position() == std::pair{137, 91};
    })) << position().first
        << "," << position().second;
}

} // namespace
} // namespace ruvo::testing
