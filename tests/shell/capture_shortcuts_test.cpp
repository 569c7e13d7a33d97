// The global capture shortcuts on the test display: grabbed on the root window,
// pressed through the X server's test extension as a keyboard would press them, and
// delivered on the main loop.

#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/run.h"
#include "platform/child_process.h"
#include "platform/x11/accelerator.h"
#include "shell/shell_support.h"
#include "shell/x11_key_grab.h"
#include "shell/x11_window.h"
#include "state/capture_settings.h"
#include "support/recorded_events.h"
#include "support/waits.h"

extern char** environ;

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void xdotool(const std::vector<std::string>& args)
{
    ChildRunOptions options;
    options.time_limit = testing::kEventLimit;
    const auto result = run_child({"/usr/bin/xdotool", args}, options);
    ASSERT_EQ(result.exit_code, 0) << "xdotool " << args.front();
}

void press(const std::string& keys)
{
    xdotool({"key", keys});
}

fs::path capture_json(const TestHome& home)
{
    return home / "config" / "com.ruvotools.docs" / "capture.json";
}

void write_capture_json(const TestHome& home, const std::string& text)
{
    fs::create_directories(capture_json(home).parent_path());
    std::ofstream(capture_json(home)) << text;
}

TEST(GlobalShortcuts, APressReachesItsHandlerOnceOnTheMainLoopWhateverTheLockKeys)
{
    const auto shortcuts = GlobalShortcuts::connect();
    ASSERT_TRUE(shortcuts->available());
    watch_global_shortcuts(shortcuts);
    const KeyCombo combo = *parse_accelerator("Ctrl+Shift+X");
    std::vector<ShortcutState> seen;
    bool on_main_thread = true;
    const auto main_thread = std::this_thread::get_id();
    ASSERT_TRUE(shortcuts->register_shortcut(combo, [&](ShortcutState state) {
        seen.push_back(state);
        on_main_thread = on_main_thread && std::this_thread::get_id() == main_thread;
    }));
    // The same combination in other words is the same registration.
    EXPECT_FALSE(shortcuts->register_shortcut(*parse_accelerator("commandorcontrol+shift+x"), [](ShortcutState) {}));
    EXPECT_TRUE(shortcuts->is_registered(*parse_accelerator("CmdOrCtrl+Shift+X")));

    const std::vector<ShortcutState> press_and_release{ShortcutState::Pressed, ShortcutState::Released};
    for (const std::string locks : {"", "Num_Lock", "Caps_Lock", "Num_Lock+Caps_Lock"}) {
        seen.clear();
        // Each lock key toggles its state: pressed once before, once after.
        for (const std::string& lock : {std::string("Num_Lock"), std::string("Caps_Lock")}) {
            if (locks.find(lock) != std::string::npos) press(lock);
        }
        press("ctrl+shift+x");
        EXPECT_TRUE(spin_until([&] { return seen.size() >= 2; }, testing::kEventLimit)) << locks;
        for (const std::string& lock : {std::string("Num_Lock"), std::string("Caps_Lock")}) {
            if (locks.find(lock) != std::string::npos) press(lock);
        }
        EXPECT_EQ(seen, press_and_release) << locks;
    }
    EXPECT_TRUE(on_main_thread);

    // Held past the keyboard's repeat delay, it is still one press.
    seen.clear();
    xdotool({"keydown", "ctrl+shift+x"});
    spin_for(1500ms);
    xdotool({"keyup", "ctrl+shift+x"});
    EXPECT_TRUE(spin_until([&] { return seen.size() >= 2; }, testing::kEventLimit));
    spin_for(200ms);
    EXPECT_EQ(seen, press_and_release);

    // Other modifiers with the same key are another combination.
    seen.clear();
    press("ctrl+x");
    press("ctrl+alt+shift+x");
    spin_for(300ms);
    EXPECT_TRUE(seen.empty());

    EXPECT_TRUE(shortcuts->unregister_shortcut(combo));
    EXPECT_FALSE(shortcuts->unregister_shortcut(combo));
    EXPECT_FALSE(shortcuts->is_registered(combo));
    press("ctrl+shift+x");
    spin_for(300ms);
    EXPECT_TRUE(seen.empty());
    // Let go of on the server too: another program may take it now.
    EXPECT_TRUE(KeyGrabbedElsewhere("x", true, true, false).holds());
}

TEST(GlobalShortcuts, ACombinationAnotherProgramHoldsIsRefusedAndLeavesNothingBehind)
{
    const auto shortcuts = GlobalShortcuts::connect();
    ASSERT_TRUE(shortcuts->available());
    const KeyCombo combo = *parse_accelerator("Ctrl+Alt+Shift+C");
    {
        KeyGrabbedElsewhere other("c", true, true, true);
        ASSERT_TRUE(other.holds());
        EXPECT_FALSE(shortcuts->register_shortcut(combo, [](ShortcutState) {}));
        EXPECT_FALSE(shortcuts->is_registered(combo));
    }
    // The lock-key variants granted before the refusal were let go of again.
    EXPECT_TRUE(shortcuts->register_shortcut(combo, [](ShortcutState) {}));

    // Without an X display nothing registers, quietly.
    const auto none = GlobalShortcuts::connect(":4321");
    EXPECT_FALSE(none->available());
    EXPECT_EQ(none->watch_fd(), -1);
    EXPECT_FALSE(none->register_shortcut(*parse_accelerator("Ctrl+Shift+Q"), [](ShortcutState) {}));
}

// A page registers its own shortcuts: their presses reach that page as events, it
// cannot take or remove what the program holds, and they go when the shell goes.
TEST(PageShortcuts, APressReachesThePageThatRegisteredItAndThePageCannotTouchTheProgramsOwn)
{
    const auto shortcuts = GlobalShortcuts::connect();
    ASSERT_TRUE(shortcuts->available());
    watch_global_shortcuts(shortcuts);
    const KeyCombo programs_own = *parse_accelerator("Ctrl+Shift+X");
    ASSERT_TRUE(shortcuts->register_shortcut(programs_own, [](ShortcutState) {}));
    const KeyCombo pause = *parse_accelerator("CommandOrControl+Shift+P");
    {
        TestShell t;
        t.shell->use_global_shortcuts(shortcuts);
        auto* view = t.open(test_window("main"));
        const auto call = [&](const std::string& operation, const std::string& args) {
            return run_in_page(view, "try { return {ok: await window.__RUVO__.invoke('plugin:global-shortcut|" +
                                         operation + "', " + args + ")}; } catch (e) { return {error: e}; }");
        };
        run_in_page(view, "window.__shortcuts = []; window.__RUVO__.listen('global-shortcut://event', "
                          "(event) => window.__shortcuts.push(event)); return null;");
        EXPECT_EQ(call("register", R"({shortcuts: ['CommandOrControl+Shift+P']})"), (nlohmann::json{{"ok", nullptr}}));
        EXPECT_EQ(call("is_registered", R"({shortcut: 'Ctrl+Shift+P'})"), (nlohmann::json{{"ok", true}}));
        press("ctrl+shift+p");
        EXPECT_TRUE(spin_until([&] { return run_in_page(view, "return window.__shortcuts.length;") == 2; },
                               testing::kEventLimit));
        EXPECT_EQ(run_in_page(view, "return window.__shortcuts;"),
                  nlohmann::json::parse(R"([{"shortcut":"CommandOrControl+Shift+P","state":"Pressed"},
                                            {"shortcut":"CommandOrControl+Shift+P","state":"Released"}])"));

        EXPECT_EQ(call("register", R"({shortcuts: ['Ctrl+Shift+S', 'Ctrl+Shift+X']})"),
                  (nlohmann::json{{"error", "the shortcut Ctrl+Shift+X is already in use"}}));
        // All or nothing: the first of the two was given back.
        EXPECT_FALSE(shortcuts->is_registered(*parse_accelerator("Ctrl+Shift+S")));
        EXPECT_EQ(call("register", R"({shortcuts: ['Ctrl+Shift']})"),
                  (nlohmann::json{{"error", "\"Ctrl+Shift\" is not a valid shortcut"}}));
        EXPECT_EQ(call("unregister", R"({shortcuts: ['Ctrl+Shift+X']})"), (nlohmann::json{{"ok", nullptr}}));
        EXPECT_TRUE(shortcuts->is_registered(programs_own));
        // The page leaves without removing its shortcut: the shell gives it back.
        EXPECT_TRUE(shortcuts->is_registered(pause));
    }
    EXPECT_FALSE(shortcuts->is_registered(pause));
    EXPECT_TRUE(shortcuts->unregister_shortcut(programs_own));
}

class CaptureShortcutsTest : public ::testing::Test
{
  protected:
    CaptureShortcutsTest()
    {
        app.events = events;
        app.capture_flow = [this](CaptureMode mode, bool from_main_window) {
            std::lock_guard lock(mutex);
            started.push_back(mode);
            any_from_main_window = any_from_main_window || from_main_window;
        };
    }
    std::vector<CaptureMode> captures_started()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    // Presses the keys and waits until the capture that many presses start has begun.
    bool press_starts(const std::string& keys, std::size_t captures)
    {
        press(keys);
        return spin_until([&] { return captures_started().size() >= captures; }, testing::kEventLimit);
    }
    static CaptureSettings with(const std::function<void(CaptureSettings&)>& change)
    {
        CaptureSettings settings = load_capture_settings();
        change(settings);
        return settings;
    }
    static std::vector<ShortcutStatus> statuses(const Shortcuts& texts, std::array<bool, 4> registered)
    {
        std::vector<ShortcutStatus> out;
        for (std::size_t i = 0; i < kShortcutFields.size(); ++i)
            out.push_back({texts.*kShortcutFields[i].text, registered[i]});
        return out;
    }

    TestHome home;
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    AppState app;
    std::mutex mutex;
    std::vector<CaptureMode> started;
    bool any_from_main_window = false;
};

TEST_F(CaptureShortcutsTest, TheStoredShortcutsWorkFromTheStartAndAHeldOneIsReportedOnce)
{
    write_capture_json(home, R"({"shortcuts":{"image":"CommandOrControl+Shift+X","text":"Alt+Shift+T"}})");
    KeyGrabbedElsewhere other("c", true, true, true);
    ASSERT_TRUE(other.holds());

    connect_global_shortcuts(app);
    EXPECT_EQ(events->lines(),
              std::vector<std::string>{R"(capture://shortcut-failed ["CommandOrControl+Shift+Alt+C"])"});
    const Shortcuts stored{"CommandOrControl+Shift+X", "Alt+Shift+T", default_shortcuts().record,
                           default_shortcuts().color};
    EXPECT_EQ(shortcut_statuses(app), statuses(stored, {true, true, true, false}));

    EXPECT_TRUE(press_starts("ctrl+shift+x", 1));
    EXPECT_TRUE(press_starts("alt+shift+t", 2));
    EXPECT_TRUE(press_starts("ctrl+alt+shift+r", 3));
    spin_for(200ms);
    EXPECT_EQ(captures_started(), (std::vector{CaptureMode::Image, CaptureMode::Text, CaptureMode::Record}));
    EXPECT_FALSE(any_from_main_window);
}

TEST_F(CaptureShortcutsTest, ASaveMovesTheShortcutsOnlyWhenAnAcceleratorChanged)
{
    connect_global_shortcuts(app);
    EXPECT_EQ(shortcut_statuses(app), statuses(default_shortcuts(), {true, true, true, true}));

    // Same accelerators: nothing is let go of or registered again, so a shortcut that
    // is not registered stays so.
    app.shortcuts->unregister_shortcut(*parse_accelerator(default_shortcuts().color));
    EXPECT_EQ(set_capture_settings(app, with([](auto& s) { s.delay = 5; })),
              statuses(default_shortcuts(), {true, true, true, false}));

    // One changed: the four previous go and the four stored are registered.
    Shortcuts moved = default_shortcuts();
    moved.image = "Alt+Shift+1";
    EXPECT_EQ(set_capture_settings(app, with([&](auto& s) { s.shortcuts = moved; })),
              statuses(moved, {true, true, true, true}));
    EXPECT_TRUE(KeyGrabbedElsewhere("x", true, true, false).holds());
    EXPECT_TRUE(press_starts("alt+shift+1", 1));
    EXPECT_TRUE(events->lines().empty());

    // A combination another program holds: the save succeeds and reports it once.
    {
        KeyGrabbedElsewhere other("k", true, true, true);
        ASSERT_TRUE(other.holds());
        moved.color = "CommandOrControl+Alt+Shift+K";
        EXPECT_EQ(set_capture_settings(app, with([&](auto& s) { s.shortcuts = moved; })),
                  statuses(moved, {true, true, true, false}));
    }
    EXPECT_EQ(events->lines(),
              std::vector<std::string>{R"(capture://shortcut-failed ["CommandOrControl+Alt+Shift+K"])"});

    // Two texts for one combination: the second registration is refused, and both
    // statuses are found by the combination.
    moved.text = "Ctrl+Alt+Shift+K";
    EXPECT_EQ(set_capture_settings(app, with([&](auto& s) { s.shortcuts = moved; })),
              statuses(moved, {true, true, true, true}));
    EXPECT_EQ(events->lines().back(), R"(capture://shortcut-failed ["CommandOrControl+Alt+Shift+K"])");
}

// The program, started as a user starts it, with its stderr in a file.
pid_t launch_program(const fs::path& stderr_file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(RUVO_EXECUTABLE), nullptr};
    EXPECT_EQ(posix_spawn(&pid, RUVO_EXECUTABLE, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The work folders of the program's captures, in the temporary folder it was given.
std::vector<fs::path> work_folders(const fs::path& temp)
{
    std::vector<fs::path> found;
    for (const auto& name : names_in(temp))
        if (name.starts_with("ruvo-work-")) found.push_back(temp / name);
    return found;
}

// Whether the program's main window is up.
bool main_window_shown()
{
    return find_window("Ruvo Document Converter").has_value();
}

// A press right after a start reaches the capture itself: it freezes the screen into
// a work folder of its own, which goes when the program quits with the capture open.
TEST(ProgramShortcuts, TheStoredShortcutsWorkRightAfterEveryStart)
{
    TestHome home;
    const fs::path temp = home / "tmp";
    fs::create_directories(temp);
    const ScopedEnv tmpdir("TMPDIR", temp.string());
    write_capture_json(home, R"({"shortcuts":{"image":"CommandOrControl+Shift+X"},"delay":0})");
    for (int start = 1; start <= 2; ++start) {
        const fs::path errors = home / ("stderr-" + std::to_string(start) + ".txt");
        const pid_t program = launch_program(errors);
        ASSERT_TRUE(spin_until(main_window_shown, testing::kEventLimit)) << start;
        press("ctrl+shift+x");
        EXPECT_TRUE(spin_until(
            [&] {
                const auto folders = work_folders(temp);
                return folders.size() == 1 && fs::exists(folders[0] / "monitor0.png");
            },
            10s))
            << start;
        // A second press while the overlay is open starts nothing more.
        press("ctrl+shift+x");
        spin_for(500ms);
        EXPECT_EQ(work_folders(temp).size(), 1u) << start;
        for (const auto& line : read_text_lines(errors))
            EXPECT_FALSE(line.starts_with("capture failed")) << line;
        kill(program, SIGTERM);
        int status = 0;
        EXPECT_EQ(waitpid(program, &status, 0), program);
        EXPECT_EQ(work_folders(temp), std::vector<fs::path>{}) << start;
    }
}

} // namespace
} // namespace ruvo::testing
