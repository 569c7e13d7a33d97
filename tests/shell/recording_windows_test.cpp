// Recordings in the program on the test display, with the real FFmpeg: the cursor ring
// that keeps under the pointer while a recording runs with it, and the record and GIF
// captures, whose second press ends the running recording instead of opening overlays.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <limits>

#include "platform/child_process.h"
#include "platform/x11/pointer_input.h"
#include "shell/capture_windows.h"
#include "shell/cursor_ring.h"
#include "shell/program_shell.h"
#include "shell/window_manager.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingWindows : public ::testing::Test
{
  protected:
    RecordingWindows() { program.write_capture_settings({{"delay", 0}, {"screenshotDir", shots.string()}}); }

    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object())
    {
        return program.call(name, args);
    }

    Reply start_recording(bool cursor_ring)
    {
        const nlohmann::json options{
            {"source", {{"kind", "region"}, {"x", 0}, {"y", 0}, {"width", 320}, {"height", 240}}},
            {"fps", 30},
            {"cursor", true},
            {"cursorRing", cursor_ring},
            {"mic", nullptr},
            {"systemAudio", false},
            {"camera", nullptr}};
        return call("recorder_start", {{"options", options}, {"outputDir", recordings.string()}});
    }

    bool has_window(const std::string& label) const { return program.shell->has_window(label); }

    // Where the window's top-left corner is on the screen.
    std::pair<int, int> position_of(const std::string& label) const
    {
        int x = 0, y = 0;
        if (auto* window = static_cast<GtkWindow*>(program.shell->gtk_window(label)))
            gtk_window_get_position(window, &x, &y);
        return {x, y};
    }

    TestWindowManager window_manager;
    ScratchDir temp;
    // Work folders are made in the system temporary folder: this test's, for the test.
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ProgramShell program{RUVO_PROGRAMS_DIR};
    fs::path shots = program.home / "shots";
    fs::path recordings = program.home / "recordings";
};

// The ring's centre is the pointer, in physical pixels at any scale.
TEST(CursorRing, CornerIsHalfTheRingUpAndLeftOfThePointer)
{
    struct Case {
        int x, y;
        double scale;
        RingCorner corner;
    };
    const Case cases[] = {
        {200, 150, 1.0, {172, 122}},
        {200, 150, 1.5, {158, 108}},
        {200, 150, 2.0, {144, 94}},
        {0, 0, 1.0, {-28, -28}},
        {200, 150, std::numeric_limits<double>::quiet_NaN(), {200, 150}},
        {0, 0, 1e12, {-(std::numeric_limits<int>::max() / 2), -(std::numeric_limits<int>::max() / 2)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursor_ring_corner(c.x, c.y, c.scale), c.corner) << c.x << "," << c.y << " at " << c.scale;
}

// The bar keeps out of the recording where the monitor has room for it.
TEST(RecordingBar, StaysOutOfTheRecordedArea)
{
    const ScreenBox monitor{0, 0, 1600, 1000};
    struct Case {
        const char* what;
        ScreenBox monitor, recorded;
        double scale;
        ScreenBox bar;
    };
    const Case cases[] = {
        {"below the top centre", monitor, {100, 300, 400, 300}, 1.0, {650, 12, 300, 52}},
        {"over the top centre", monitor, {500, 0, 600, 400}, 1.0, {1112, 12, 300, 52}},
        {"across the top", monitor, {200, 0, 1200, 400}, 1.0, {650, 936, 300, 52}},
        {"a column to the right edge", monitor, {700, 0, 900, 1000}, 1.0, {388, 12, 300, 52}},
        {"the whole monitor", monitor, monitor, 1.0, {650, 12, 300, 52}},
        {"150 %", {0, 0, 2560, 1440}, {0, 600, 100, 100}, 1.5, {1055, 18, 450, 78}},
        {"150 % on a monitor to the left", {-2560, 0, 2560, 1440}, {-2560, 0, 2560, 1440}, 1.5, {-1505, 18, 450, 78}},
        {"a second monitor's top", {1600, 0, 1600, 1000}, {1700, 0, 1400, 500}, 1.0, {2250, 936, 300, 52}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recording_bar_box(c.monitor, c.recorded, c.scale), c.bar) << c.what;
}

TEST_F(RecordingWindows, TheCursorRingFollowsThePointerUntilTheStop)
{
    const auto pointer = open_x11_pointer_input();
    pointer->move_to({200, 150});
    ASSERT_EQ(start_recording(true).json, "null");

    ASSERT_TRUE(has_window("cursor-ring"));
    auto* ring = static_cast<GtkWindow*>(program.shell->gtk_window("cursor-ring"));
    EXPECT_EQ(std::string(gtk_window_get_title(ring)), "Ruvo cursor");
    EXPECT_FALSE(gtk_window_get_decorated(ring));
    EXPECT_FALSE(gtk_window_get_accept_focus(ring));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(ring));
    EXPECT_TRUE(spin_until([&] { return program.shell->window_visible("cursor-ring"); }, testing::kEventLimit));
    int width = 0, height = 0;
    EXPECT_TRUE(spin_until(
        [&] {
            GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(ring));
            width = shown != nullptr ? gdk_window_get_width(shown) : 0;
            height = shown != nullptr ? gdk_window_get_height(shown) : 0;
            return width == 56 && height == 56;
        },
        testing::kEventLimit))
        << width << "x" << height;

    // Centred on the pointer, wherever it goes.
    EXPECT_TRUE(spin_until(
        [&] {
            return position_of("cursor-ring") == std::pair{172, 122};
        },
        testing::kEventLimit))
        << position_of("cursor-ring").first << "," << position_of("cursor-ring").second;
    pointer->move_to({500, 420});
    EXPECT_TRUE(spin_until(
        [&] {
            return position_of("cursor-ring") == std::pair{472, 392};
        },
        testing::kEventLimit))
        << position_of("cursor-ring").first << "," << position_of("cursor-ring").second;

    const Reply stopped = call("recorder_stop");
    ASSERT_TRUE(stopped.ok) << stopped.json;
    EXPECT_TRUE(spin_until([&] { return !has_window("cursor-ring"); }, testing::kEventLimit));

    // Without the ring option there is no ring.
    ASSERT_EQ(start_recording(false).json, "null");
    spin_for(300ms);
    EXPECT_FALSE(has_window("cursor-ring"));
    EXPECT_TRUE(call("recorder_stop").ok);
}

// Started from the main window, the recording has neither the main window nor the bar
// in it: the window stays away until the recording ends, and the bar is the thin bar,
// out of the recorded area.
TEST_F(RecordingWindows, ARecordingFromTheMainWindowKeepsItsWindowsOutOfThePicture)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(program.shell->window_visible("main"));
    ASSERT_TRUE(call("capture_start", {{"mode", "record"}}).ok);
    ASSERT_FALSE(program.shell->window_visible("main"));
    // The top of the monitor, where the bar goes first, is recorded.
    const Reply started =
        call("capture_finish", {{"index", 0}, {"rect", {{"x", 200}, {"y", 0}, {"width", 1200}, {"height", 400}}}});
    ASSERT_EQ(started.json, "null");
    ASSERT_TRUE(has_window("recbar"));

    GtkWidget* bar = GTK_WIDGET(program.shell->gtk_window("recbar"));
    const auto shown_box = [bar] {
        GdkWindow* shown = gtk_widget_get_window(bar);
        if (shown == nullptr || !gdk_window_is_viewable(shown)) return ScreenBox{};
        ScreenBox box;
        gdk_window_get_origin(shown, &box.x, &box.y);
        box.width = gdk_window_get_width(shown);
        box.height = gdk_window_get_height(shown);
        return box;
    };
    const ScreenBox expected{650, 936, 300, 52};
    EXPECT_TRUE(spin_until([&] { return shown_box() == expected; }, testing::kEventLimit))
        << shown_box().x << "," << shown_box().y << " " << shown_box().width << "x" << shown_box().height;
    spin_for(1s);
    EXPECT_EQ(shown_box(), expected);
    EXPECT_FALSE(program.shell->window_visible("main"));

    EXPECT_EQ(call("capture_start", {{"mode", "record"}}).json, "null");
    EXPECT_TRUE(spin_until([&] { return !has_window("recbar"); }, testing::kEventLimit));
    EXPECT_TRUE(spin_until([&] { return program.shell->window_visible("main"); }, testing::kEventLimit));
    // The card shows the recording.
    EXPECT_TRUE(spin_until(
        [&] {
            const auto preview = nlohmann::json::parse(call("preview_info").json);
            return preview.is_object() && preview["kind"] == "video" && has_window("preview");
        },
        testing::kEventLimit));
}

TEST_F(RecordingWindows, ASecondRecordCaptureStopsTheRecording)
{
    // A record capture keeps what the speakers play: the test's own sound server.
    PrivateSoundServer sound;
    ASSERT_TRUE(call("capture_start", {{"mode", "record"}}).ok);
    ASSERT_TRUE(has_window("overlay-0"));
    const Reply started =
        call("capture_finish", {{"index", 0}, {"rect", {{"x", 40}, {"y", 30}, {"width", 10}, {"height", 10}}}});
    ASSERT_EQ(started.json, "null");
    EXPECT_TRUE(has_window("recbar"));
    spin_for(2s);

    EXPECT_EQ(call("capture_start", {{"mode", "record"}}).json, "null");
    EXPECT_FALSE(has_window("overlay-0"));
    nlohmann::json preview;
    EXPECT_TRUE(spin_until(
        [&] {
            preview = nlohmann::json::parse(call("preview_info").json);
            return preview.is_object() && preview["kind"] == "video";
        },
        20s))
        << preview;
    EXPECT_TRUE(spin_until([&] { return !has_window("recbar"); }, testing::kEventLimit));
    EXPECT_EQ(call("recorder_stop").error_text(), "nothing is being recorded");
    const auto names = names_in(shots);
    ASSERT_EQ(names.size(), 1U);
    const fs::path video = shots / names[0];
    EXPECT_EQ(preview["path"], video.string());
    // The 10 x 10 pick was widened to 16 x 16.
    EXPECT_EQ(probe_entries(video, "stream=codec_name,width,height", "v:0"), "h264,16,16");

    // A recording the recorder screen started ends the same way, into its own folder.
    ASSERT_EQ(start_recording(false).json, "null");
    spin_for(1s);
    EXPECT_EQ(call("capture_start", {{"mode", "gif"}}).json, "null");
    EXPECT_FALSE(has_window("overlay-0"));
    EXPECT_EQ(call("recorder_stop").error_text(), "nothing is being recorded");
    const auto saved = names_in(recordings);
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_TRUE(saved[0].ends_with(".mp4")) << saved[0];
}

} // namespace
} // namespace ruvo::testing
