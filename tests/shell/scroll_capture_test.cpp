// A scrolling capture in the program on the test display: a window of another program
// shows a page taller than itself and scrolls it when its wheel turns; the capture of
// the window's area gives one picture of the whole page, row for row, and gives the
// pointer back. Escape while the page scrolls ends the capture with nothing saved.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>

#include "platform/child_process.h"
#include "shell/program_shell.h"
#include "shell/window_manager.h"
#include "shell/x11_scrolling_page.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPageWidth = 160;
constexpr int kPageHeight = 1000;
constexpr int kViewHeight = 300;

class ScrollCaptureFlow : public ::testing::Test
{
  protected:
    ScrollCaptureFlow() { program.write_capture_settings({{"delay", 0}, {"screenshotDir", shots.string()}}); }

    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object())
    {
        return program.call(name, args);
    }

    // Starts a scrolling capture from the main window and finishes it over the page's
    // whole area; answers capture_finish's reply.
    Reply capture_page()
    {
        EXPECT_TRUE(spin_until([&] { return page.drawn(); }, testing::kEventLimit));
        const ScreenPoint corner = page.origin();
        EXPECT_GE(corner.x, 0);
        EXPECT_TRUE(call("capture_start", {{"mode", "scroll"}}).ok);
        const auto shot = nlohmann::json::parse(call("capture_info", {{"index", 0}}).json)[1];
        const int x = corner.x - shot["x"].get<int>();
        const int y = corner.y - shot["y"].get<int>();
        return call("capture_finish",
                    {{"index", 0}, {"rect", {{"x", x}, {"y", y}, {"width", kPageWidth}, {"height", kViewHeight}}}});
    }

    // The picture's pixels as ImageMagick reads them, red, green, blue, alpha.
    std::string rgba_of(const fs::path& picture)
    {
        return run_child({"/usr/bin/convert", {picture.string(), "-depth", "8", "rgba:-"}}, {}).stdout_bytes;
    }

    TestWindowManager window_manager;
    ScratchDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ProgramShell program{RUVO_PROGRAMS_DIR};
    fs::path shots = program.home / "shots";
    X11ScrollingPage page{{.title = "Ruvo scrolling page",
                           .x = 420,
                           .y = 160,
                           .width = kPageWidth,
                           .height = kViewHeight,
                           .page_height = kPageHeight,
                           .rows_per_notch = 40}};
};

TEST_F(ScrollCaptureFlow, TheWholePageComesOutAsOnePictureAndThePointerComesBack)
{
    page.warp_pointer({13, 17});
    const Reply finished = capture_page();
    EXPECT_EQ(finished.json, "null");

    // Scrolled to the end (120 rows a step), then two steps that moved nothing.
    EXPECT_EQ(page.offset(), kPageHeight - kViewHeight);
    EXPECT_EQ(page.wheel_notches(), 3 * 8);
    const ScreenPoint pointer = page.pointer();
    EXPECT_EQ(pointer.x, 13);
    EXPECT_EQ(pointer.y, 17);
    EXPECT_TRUE(program.shell->window_visible("main"));

    const auto names = names_in(shots);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("Screenshot ") && names[0].ends_with(".png")) << names[0];
    const fs::path file = shots / names[0];
    EXPECT_EQ(
        nlohmann::json::parse(call("preview_info").json),
        (nlohmann::json{{"kind", "image"}, {"path", file.string()}, {"width", kPageWidth}, {"height", kPageHeight}}));

    const std::string pixels = rgba_of(file);
    ASSERT_EQ(pixels.size(), std::size_t{kPageWidth} * kPageHeight * 4);
    int wrong_rows = 0;
    for (int row = 0; row < kPageHeight; ++row) {
        bool same = true;
        for (int x = 0; x < kPageWidth && same; ++x) {
            const auto [r, g, b] = X11ScrollingPage::colour(x, row);
            const auto* at =
                reinterpret_cast<const std::uint8_t*>(pixels.data()) + (std::size_t(row) * kPageWidth + x) * 4;
            same = at[0] == r && at[1] == g && at[2] == b && at[3] == 255;
        }
        if (!same && ++wrong_rows <= 3) ADD_FAILURE() << "row " << row << " is not the page's";
    }
    EXPECT_EQ(wrong_rows, 0);
}

TEST_F(ScrollCaptureFlow, EscapeWhileThePageScrollsKeepsNothing)
{
    page.warp_pointer({13, 17});
    page.press_escape_after(6);
    EXPECT_EQ(capture_page().json, "null");
    // Stopped after the Escape: far from the page's end.
    EXPECT_LT(page.wheel_notches(), 3 * 5);
    EXPECT_LT(page.offset(), kPageHeight - kViewHeight);
    EXPECT_FALSE(fs::exists(shots) && !names_in(shots).empty());
    EXPECT_EQ(call("preview_info").json, "null");
    const ScreenPoint pointer = page.pointer();
    EXPECT_EQ(pointer.x, 13);
    EXPECT_EQ(pointer.y, 17);
    EXPECT_TRUE(program.shell->window_visible("main"));
    // Escape is the desktop's again: a new capture starts and can be cancelled.
    EXPECT_TRUE(call("capture_start", {{"mode", "pick"}}).ok);
    EXPECT_TRUE(program.shell->has_window("overlay-0"));
    EXPECT_EQ(call("capture_cancel").json, "null");
}

} // namespace
} // namespace ruvo::testing
