// A screen capture in the program on the test display: the overlays open, a finish
// at a red window's pixel puts its colour on the clipboard and in the preview card,
// and a picture capture saves the area and puts it on the clipboard. What the
// clipboard holds is read by xclip, as another program would paste it.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>
#include <future>
#include <optional>

#include "app/shell_capture_desktop.h"
#include "commands/program_state.h"
#include "core/error.h"
#include "engines/capture/capture_engine.h"
#include "platform/child_process.h"
#include "platform/x11/screen.h"
#include "shell/program_shell.h"
#include "shell/window_manager.h"
#include "shell/x11_click_target.h"
#include "shell/x11_test_window.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CaptureFlow : public ::testing::Test
{
  protected:
    CaptureFlow() { program.write_capture_settings({{"delay", 0}, {"screenshotDir", shots.string()}}); }

    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object())
    {
        return program.call(name, args);
    }

    std::string paste(const std::vector<std::string>& target = {}) { return paste_clipboard(target); }

    static nlohmann::json json_of(const Reply& reply) { return nlohmann::json::parse(reply.json); }

    TestWindowManager window_manager;
    ScratchDir temp;
    // Work folders are made in the system temporary folder: this test's, for the test.
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ProgramShell program{RUVO_PROGRAMS_DIR};
    fs::path shots = program.home / "shots";
};

TEST_F(CaptureFlow, AColourAndAPictureTakenFromARedWindow)
{
    TestX11Window red({.title = "Ruvo capture target", .x = 300, .y = 200, .width = 240, .height = 160});

    // The colour of the clicked pixel. The window manager may list the window a
    // moment after it maps it.
    nlohmann::json target;
    ASSERT_TRUE(spin_until(
        [&] {
            const Reply started = call("capture_start", {{"mode", "color"}});
            EXPECT_TRUE(started.ok) << started.json;
            EXPECT_TRUE(program.shell->has_window("overlay-0"));
            const auto info = json_of(call("capture_info", {{"index", 0}}));
            for (const auto& window : info[1]["windows"])
                if (window["title"] == "Ruvo capture target") target = window;
            if (target.is_null()) call("capture_cancel");
            return !target.is_null();
        },
        20s));
    // The overlay is built over the whole monitor, frameless, without a taskbar button.
    const auto shot = json_of(call("capture_info", {{"index", 0}}))[1];
    auto* overlay = GTK_WINDOW(program.shell->gtk_window("overlay-0"));
    int width = 0, height = 0;
    gtk_window_get_size(overlay, &width, &height);
    EXPECT_EQ(width, shot["width"].get<int>());
    EXPECT_EQ(height, shot["height"].get<int>());
    EXPECT_FALSE(gtk_window_get_decorated(overlay));
    EXPECT_FALSE(gtk_window_get_resizable(overlay));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(overlay));
    EXPECT_EQ(std::string(gtk_window_get_title(overlay)), "Ruvo capture");

    const int cx = target["x"].get<int>() + target["width"].get<int>() / 2;
    const int cy = target["y"].get<int>() + target["height"].get<int>() / 2;
    // A second start while the overlay is open is ignored.
    EXPECT_EQ(call("capture_start", {{"mode", "image"}}).json, "null");
    EXPECT_EQ(json_of(call("capture_info", {{"index", 0}}))[0], "color");

    const Reply picked =
        call("capture_finish", {{"index", 0}, {"rect", {{"x", cx}, {"y", cy}, {"width", 1}, {"height", 1}}}});
    EXPECT_EQ(picked.json, "null");
    EXPECT_FALSE(program.shell->has_window("overlay-0"));
    EXPECT_EQ(paste(), "#FF0000");
    EXPECT_EQ(call("preview_info").json, R"({"kind":"color","hex":"#FF0000"})");
    // The card: in the work area's bottom-right corner, never taking the focus.
    ASSERT_TRUE(program.shell->has_window("preview"));
    auto* card = GTK_WINDOW(program.shell->gtk_window("preview"));
    EXPECT_FALSE(gtk_window_get_accept_focus(card));
    EXPECT_FALSE(gtk_window_get_decorated(card));
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    EXPECT_TRUE(spin_until(
        [&] {
            int x = 0, y = 0;
            gtk_window_get_position(card, &x, &y);
            return x == area.x + area.width - 356 && y == area.y + area.height - 266;
        },
        testing::kEventLimit));

    // A picture of an area inside the window, from the main window's button: the main
    // window is hidden for the grab and back afterwards.
    ASSERT_TRUE(program.shell->window_visible("main"));
    EXPECT_TRUE(call("capture_start", {{"mode", "image"}}).ok);
    EXPECT_FALSE(program.shell->window_visible("main"));
    EXPECT_FALSE(program.shell->has_window("preview"));
    const Reply saved = call("capture_finish",
                             {{"index", 0}, {"rect", {{"x", cx - 30}, {"y", cy - 20}, {"width", 60}, {"height", 40}}}});
    EXPECT_EQ(saved.json, "null");
    EXPECT_TRUE(program.shell->window_visible("main"));
    const auto names = names_in(shots);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("Screenshot ") && names[0].ends_with(".png")) << names[0];
    const fs::path file = shots / names[0];
    const auto preview = json_of(call("preview_info"));
    EXPECT_EQ(preview, (nlohmann::json{{"kind", "image"}, {"path", file.string()}, {"width", 60}, {"height", 40}}));

    const auto identify = [](const fs::path& picture) {
        return run_child({"/usr/bin/identify", {"-format", "%m %w %h %[pixel:p{30,20}]", picture.string()}}, {})
            .stdout_bytes;
    };
    EXPECT_EQ(identify(file), "PNG 60 40 srgba(255,0,0,1)");
    const std::string pasted = paste({"-t", "image/png"});
    std::ofstream(temp / "pasted.png", std::ios::binary) << pasted;
    EXPECT_EQ(identify(temp / "pasted.png"), "PNG 60 40 srgba(255,0,0,1)");

    // The frozen pictures went with each finish.
    for (const auto& name : names_in(temp.path()))
        EXPECT_FALSE(name.starts_with("ruvo-work-")) << name;

    // Cancelling closes the overlays; without a capture it answers null too.
    EXPECT_TRUE(call("capture_start", {{"mode", "pick"}}).ok);
    EXPECT_EQ(call("capture_cancel").json, "null");
    EXPECT_FALSE(program.shell->has_window("overlay-0"));
    EXPECT_EQ(call("capture_cancel").json, "null");
    EXPECT_EQ(call("capture_info", {{"index", 0}}).json, R"("no capture in progress")");
    for (const auto& name : names_in(temp.path()))
        EXPECT_FALSE(name.starts_with("ruvo-work-")) << name;
}

TEST_F(CaptureFlow, TheMainWindowComesBackWhereItWas)
{
    GtkWindow* main = program.main_window();
    const auto position = [main] {
        std::pair<int, int> at;
        gtk_window_get_position(main, &at.first, &at.second);
        return at;
    };
    // Moved as the user moves it, through the window manager: GTK does not hear of it.
    gdk_window_move(gtk_widget_get_window(GTK_WIDGET(main)), 137, 91);
    ASSERT_TRUE(spin_until(
        [&] {
            return position() == std::pair{137, 91};
        },
        testing::kEventLimit))
        << position().first << "," << position().second;

    // Cancelled and finished alike, from the main window's buttons, which hide it.
    for (const bool finished : {false, true}) {
        ASSERT_TRUE(call("capture_start", {{"mode", "image"}}).ok);
        ASSERT_FALSE(program.shell->window_visible("main"));
        if (finished)
            EXPECT_EQ(
                call("capture_finish", {{"index", 0}, {"rect", {{"x", 10}, {"y", 10}, {"width", 40}, {"height", 30}}}})
                    .json,
                "null");
        else
            EXPECT_EQ(call("capture_cancel").json, "null");
        ASSERT_TRUE(program.shell->window_visible("main"));
        // The window manager places it on its own time: long enough to have moved it.
        spin_for(500ms);
        EXPECT_TRUE(spin_until(
            [&] {
                return position() == std::pair{137, 91};
            },
            testing::kEventLimit))
            << (finished ? "finished: " : "cancelled: ") << position().first << "," << position().second;
    }
}

// The overlay shows once its page has drawn the frozen picture, which it cannot do
// while this loop stands still: a drag or a colour click given before then reaches no
// other program, and the overlay acts on it once it shows.
TEST_F(CaptureFlow, PressesBeforeTheOverlayShowsAreKeptForIt)
{
    ClickTarget other(300, 200, 240, 160, 0x00ff00);
    const auto saved_picture = [&]() -> std::optional<fs::path> {
        const auto shown = json_of(call("preview_info"));
        if (!shown.is_object() || shown["kind"] != "image") return std::nullopt;
        return fs::path(shown["path"].get<std::string>());
    };

    ASSERT_TRUE(call("capture_start", {{"mode", "image"}}).ok);
    ASSERT_FALSE(program.shell->window_visible("overlay-0"));
    fake_drag(320, 220, 420, 290);
    EXPECT_EQ(other.presses(), 0);
    std::optional<fs::path> file;
    ASSERT_TRUE(spin_until([&] { return (file = saved_picture()).has_value(); }));
    const auto identify = run_child({"/usr/bin/identify", {"-format", "%w %h %[pixel:p{50,35}]", file->string()}}, {});
    EXPECT_EQ(identify.stdout_bytes, "100 70 srgba(0,255,0,1)");
    EXPECT_TRUE(pointer_free());

    ASSERT_TRUE(call("capture_start", {{"mode", "color"}}).ok);
    ASSERT_FALSE(program.shell->window_visible("overlay-0"));
    fake_drag(420, 280, 420, 280);
    EXPECT_EQ(other.presses(), 0);
    EXPECT_TRUE(spin_until([&] { return call("preview_info").json == R"({"kind":"color","hex":"#00FF00"})"; }))
        << call("preview_info").json;
    EXPECT_EQ(paste(), "#00FF00");
    EXPECT_TRUE(pointer_free());
    EXPECT_TRUE(spin_until([&] { return program.shell->has_window("preview"); }));
}

// A drag begun before the overlay shows and still held when it does ends there: the
// desktop stays held until the button comes up.
TEST_F(CaptureFlow, ADragHeldWhenTheOverlayShowsEndsOnIt)
{
    ASSERT_TRUE(call("capture_start", {{"mode", "image"}}).ok);
    ASSERT_FALSE(program.shell->window_visible("overlay-0"));
    fake_button(100, 100, true);
    ASSERT_TRUE(spin_until([&] { return program.shell->window_visible("overlay-0"); }));
    spin_for(300ms);
    EXPECT_FALSE(pointer_free());
    fake_button(180, 150, false);
    EXPECT_TRUE(spin_until([&] {
        const auto shown = json_of(call("preview_info"));
        return shown.is_object() && shown["kind"] == "image";
    }));
    const auto shown = json_of(call("preview_info"));
    EXPECT_EQ(shown["width"], 80);
    EXPECT_EQ(shown["height"], 50);
    EXPECT_TRUE(pointer_free());
    // The card is the capture's last window call: the shell stays until it is made.
    EXPECT_TRUE(spin_until([&] { return program.shell->has_window("preview"); }));
}

// Escape given before the overlay shows cancels the capture, and a cancel lets go of
// the desktop: the next click reaches the window under it.
TEST_F(CaptureFlow, EscapeOrACancelBeforeTheOverlayShowsLetsGoOfTheDesktop)
{
    ClickTarget other(300, 200, 240, 160, 0x00ff00);
    for (const bool escape : {true, false}) {
        ASSERT_TRUE(call("capture_start", {{"mode", "image"}}).ok);
        ASSERT_FALSE(program.shell->window_visible("overlay-0"));
        EXPECT_FALSE(pointer_free());
        if (escape)
            fake_escape();
        else
            EXPECT_EQ(call("capture_cancel").json, "null");
        // The cancel closes the overlay first, then lets go of the capture.
        EXPECT_TRUE(spin_until([&] {
            return !program.shell->has_window("overlay-0") &&
                   call("capture_info", {{"index", 0}}).json == R"("no capture in progress")";
        })) << (escape ? "escape" : "cancel");
        EXPECT_TRUE(pointer_free());
        other.raise();
        const int before = other.presses();
        fake_drag(420, 280, 420, 280);
        EXPECT_TRUE(spin_until([&] { return other.presses() == before + 1; })) << (escape ? "escape" : "cancel");
    }
}

// The overlays of a text capture stay over the frozen picture, showing the selection
// being read, until the text is read; then the card shows it.
TEST_F(CaptureFlow, ATextCaptureKeepsItsOverlayWhileTheTextIsRead)
{
    std::promise<void> read;
    std::shared_future<void> may_read = read.get_future().share();
    CaptureSetup setup{shell_capture_desktop(*program.shell, std::make_shared<PendingIntent>()),
                       [] { return open_x11_screen(); },
                       [this] {
                           return CaptureChoices{0, shots};
                       },
                       [may_read](const Picture&) {
                           may_read.wait();
                           return std::string("Read text");
                       }};
    auto shared_engine = std::make_shared<CaptureEngine>(std::move(setup));
    CaptureEngine& engine = *shared_engine;
    // The overlay's page asks the program's capture what to show: it must be this one,
    // or the page finds no capture and cancels.
    ScreenEngines* screen = program.dispatcher->screen();
    ASSERT_NE(screen, nullptr);
    screen->capture = shared_engine;
    // The engine's window calls wait for this loop, which the test turns meanwhile.
    const auto in_background = [](std::function<void()> work) {
        return std::async(std::launch::async, std::move(work));
    };
    auto started = in_background([&] { engine.start(CaptureMode::Text, false); });
    ASSERT_TRUE(spin_until([&] { return started.wait_for(0s) == std::future_status::ready; }));
    started.get();
    void* const overlay = program.shell->gtk_window("overlay-0");
    ASSERT_NE(overlay, nullptr);
    // The answer comes from a drawn overlay, as the user gives it.
    ASSERT_TRUE(spin_until([&] { return program.shell->window_visible("overlay-0"); }));

    auto finished = in_background([&] { engine.finish(0, Rect{10, 10, 200, 60}); });
    spin_for(500ms);
    EXPECT_TRUE(program.shell->has_window("overlay-0"));
    EXPECT_FALSE(program.shell->has_window("preview"));
    // No other capture opens under the reading one.
    auto second = in_background([&] { engine.start(CaptureMode::Image, false); });
    ASSERT_TRUE(spin_until([&] { return second.wait_for(0s) == std::future_status::ready; }));
    second.get();
    EXPECT_EQ(program.shell->gtk_window("overlay-0"), overlay);
    EXPECT_THROW(engine.info(0), EngineError);

    read.set_value();
    ASSERT_TRUE(spin_until([&] { return finished.wait_for(0s) == std::future_status::ready; }));
    finished.get();
    EXPECT_FALSE(program.shell->has_window("overlay-0"));
    EXPECT_TRUE(program.shell->has_window("preview"));
    EXPECT_EQ(engine.last_preview(), std::optional<PreviewInfo>(PreviewText{"Read text"}));
}

} // namespace
} // namespace ruvo::testing
