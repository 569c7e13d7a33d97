/*
 * Drives the capture engine with a fake screen and a desktop that writes down what it is asked, so
 * a test can compare a sequence of calls as text. A capture goes from start, which freezes the
 * monitors and opens overlays, to cancel or to finish with a monitor index and an area local to
 * that monitor. One capture is open at a time, and its frozen pictures live in a work folder that
 * goes when it ends. Later tests add a pointer, an Escape watch and recording callbacks to reach
 * scrolling and recording.
 */
#include "engines/capture/capture_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::error_text;

// Two monitors side by side, each of one colour: the left one red at (-64, 0), the
// right one blue at (0, 0). One window spans both.
class FakeScreen final : public Screen
{
  public:
    std::vector<Monitor> monitors() override
    {
        // The left monitor's negative x makes mixed-up local and desktop coordinates show: local x
        // 10 there is -54 on the desktop. The unequal sizes do the same for a mixed-up monitor.
        return {Monitor{0, "left", -64, 0, 64, 48, 1.0, false}, Monitor{1, "right", 0, 0, 32, 24, 1.0, true}};
    }
    ScreenPixels grab(const ScreenRect& area) override
    {
        // Rows follow one another without gaps, four bytes a pixel, so the third value is width ×
        // 4.
        ScreenPixels pixels{area.width, area.height, area.width * 4, {}};
        for (std::uint32_t i = 0; i < area.width * area.height; ++i) {
            const bool left = area.x < 0;
            pixels.rgba.insert(pixels.rgba.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
        }
        return pixels;
    }
    // Black is neither monitor's colour, so a colour capture that asked here instead of reading
    // the frozen picture would fail its test.
    std::array<std::uint8_t, 3> read_pixel(std::int32_t, std::int32_t) override { return {0, 0, 0}; }
    std::vector<DesktopWindow> windows() override
    {
        // Across covers desktop x from -10 up to 20 and so lies on both monitors; Left only ends
        // at -40 and does not reach the right one.
        return {{"Across", -10, 5, 30, 10}, {"Left only", -60, 2, 20, 20}};
    }
    ScreenRect work_area(const Monitor& monitor) override { return monitor.rect(); }
};

// Records what the capture asks of the windows and the clipboard.
class RecordingDesktop final : public CaptureDesktop
{
  public:
    bool main_window_visible() override { return main_visible; }
    void hide_main_window() override { record("hide main"), main_visible = false; }
    void show_main_window() override { record("show main"), main_visible = true; }
    void open_main_with_intent(const std::string& route, const std::optional<std::string>& edit) override
    {
        record("intent " + route + " " + edit.value_or("-"));
    }
    void open_overlay(const CaptureShot& shot) override
    {
        // Thrown before the record, so a refused overlay does not appear among the calls.
        // refuse_overlay is the index to refuse, and its default of -1 matches none.
        if (refuse_overlay == static_cast<int>(shot.index)) throw EngineError::message("no room for a window");
        record("overlay-" + std::to_string(shot.index) + " at " + std::to_string(shot.x) + "," +
               std::to_string(shot.y) + " " + std::to_string(shot.width) + "x" + std::to_string(shot.height));
    }
    void close_overlays() override { record("close overlays"); }
    void show_preview(const nlohmann::ordered_json& info) override { record("preview " + info.dump()); }
    void close_preview() override { record("close preview"); }
    void open_recording_bar(const CaptureShot& shot, const Rect&, bool) override
    {
        record("recbar over " + std::to_string(shot.index));
    }
    void allow_file(const std::filesystem::path& path) override { record("allow " + path.filename().string()); }
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        record("emit " + std::string(event) + " " + payload.dump());
    }
    void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override
    {
        record("emit to " + std::string(label) + " " + std::string(event) + " " + payload.dump());
    }
    void copy_text(const std::string& text) override
    {
        if (clipboard_refuses) throw EngineError::message("clipboard busy");
        record("copy text " + text);
    }
    void copy_image(const Picture& rgba) override
    {
        record("copy image " + std::to_string(rgba.width) + "x" + std::to_string(rgba.height));
    }

    std::vector<std::string> take()
    {
        const std::lock_guard lock(mutex);
        // Hands over the list and leaves it empty, so each expectation covers just the calls since
        // the last take; tests also call it to drop those made by start.
        return std::exchange(calls, {});
    }

    bool main_visible = true;
    int refuse_overlay = -1;
    bool clipboard_refuses = false;

  private:
    void record(std::string call)
    {
        const std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

class CaptureEngineTest : public ::testing::Test
{
  protected:
    testing::ScratchDir dir;
    // The test and the engine hold the same object. Members are destroyed in reverse order, so the
    // engine goes before the desktop and the folder it uses.
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    CaptureEngine engine{CaptureSetup{desktop, [] { return std::make_unique<FakeScreen>(); },
                                      [this] {
                                          // The engine asks for the choices through this callback.
                                          // The fixture does not create shots, so a test can tell
                                          // from its absence that nothing was saved.
                                          return CaptureChoices{0, dir / "shots"};
                                      },
                                      nullptr, std::chrono::milliseconds(0)}};

    // The work folder is known only through info, which throws when no capture is open, so take
    // the path before finish or cancel.
    std::filesystem::path work_dir()
    {
        return std::filesystem::path(engine.info(0)[1]["image"].get<std::string>()).parent_path();
    }
};

TEST_F(CaptureEngineTest, AStartFreezesEveryMonitorAndOpensAnOverlayOverEach)
{
    engine.start(CaptureMode::Color, false);
    EXPECT_EQ(desktop->take(),
              (std::vector<std::string>{"close preview", "allow monitor0.png", "overlay-0 at -64,0 64x48",
                                        "allow monitor1.png", "overlay-1 at 0,0 32x24"}));
    const auto left = engine.info(0);
    // info answers a pair: the mode's name, then the shot of that monitor.
    EXPECT_EQ(left[0], "color");
    EXPECT_EQ(testing::identify(left[1]["image"].get<std::string>(), "%w %h %[pixel:p{1,1}]"),
              "64 48 srgba(255,0,0,1)");
    // Windows are given relative to their monitor: Across at -10 becomes -10 + 64 = 54, and Left
    // only at -60 becomes 4. The part past the edge is not cut off: 54 + 30 is beyond the width of
    // 64.
    EXPECT_EQ(left[1]["windows"].dump(), R"([{"title":"Across","x":54,"y":5,"width":30,"height":10},)"
                                         R"({"title":"Left only","x":4,"y":2,"width":20,"height":20}])");
    const auto right = engine.info(1);
    EXPECT_TRUE(right[1]["image"].get<std::string>().ends_with("monitor1.png"));
    // Left only does not touch this monitor and isn't listed; Across keeps its -10, since this
    // monitor's origin is 0.
    EXPECT_EQ(right[1]["windows"].dump(), R"([{"title":"Across","x":-10,"y":5,"width":30,"height":10}])");
    EXPECT_EQ(error_text([&] { engine.info(2); }), "unknown screen");

    // A second start while the overlays are open changes nothing.
    const auto first_folder = work_dir();
    engine.start(CaptureMode::Image, true);
    // No hide main either, although this start asked for it: an open capture has to be noticed
    // before the window is touched.
    EXPECT_EQ(desktop->take(), std::vector<std::string>{});
    EXPECT_EQ(work_dir(), first_folder);
    EXPECT_EQ(engine.info(0)[0], "color");

    engine.cancel();
    EXPECT_FALSE(std::filesystem::exists(first_folder));
    EXPECT_EQ(error_text([&] { engine.info(0); }), "no capture in progress");
    EXPECT_EQ(desktop->take(), std::vector<std::string>{"close overlays"});
    engine.cancel();
}

// From the main window: hidden before the grab, shown again when the overlays close;
// a start that fails shows it again at once and leaves no work folder.
TEST_F(CaptureEngineTest, TheMainWindowComesBackWhetherTheCaptureEndsOrFails)
{
    engine.start(CaptureMode::Pick, true);
    EXPECT_EQ(desktop->take().front(), "hide main");
    engine.cancel();
    EXPECT_EQ(desktop->take(), (std::vector<std::string>{"close overlays", "show main"}));

    // The first overlay opens and the second is refused, so the start fails halfway and has
    // something to undo.
    desktop->refuse_overlay = 1;
    // Work folders go to the system temporary folder: this test's own, for a while.
    const char* saved_tmpdir = std::getenv("TMPDIR");
    // Copied now, because setenv may invalidate the pointer that getenv returned.
    const std::string old_tmpdir = saved_tmpdir != nullptr ? saved_tmpdir : "";
    std::filesystem::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    EXPECT_EQ(error_text([&] { engine.start(CaptureMode::Image, true); }), "no room for a window");
    // The window is hidden before the freezing, so it isn't in the pictures, and the overlay
    // already open is closed before the window returns.
    EXPECT_EQ(desktop->take(),
              (std::vector<std::string>{"hide main", "close preview", "allow monitor0.png", "overlay-0 at -64,0 64x48",
                                        "allow monitor1.png", "close overlays", "show main"}));
    EXPECT_EQ(testing::names_in(dir / "tmp"), std::vector<std::string>{});
    // A TMPDIR that was unset has to be unset again; an empty value is not the same.
    if (saved_tmpdir != nullptr) {
        setenv("TMPDIR", old_tmpdir.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(error_text([&] { engine.info(0); }), "no capture in progress");

    // A main window that was not shown is left alone.
    desktop->refuse_overlay = -1;
    desktop->main_visible = false;
    engine.start(CaptureMode::Pick, true);
    engine.cancel();
    for (const auto& call : desktop->take())
        EXPECT_FALSE(call.ends_with(" main")) << call;
}

TEST_F(CaptureEngineTest, RecordingModesAreRefusedBeforeAnythingHappens)
{
    // The fixture's setup gives no start_recording. With one set, as in the recording tests
    // further down, both modes do start.
    for (const auto mode : {CaptureMode::Record, CaptureMode::Gif}) {
        EXPECT_EQ(error_text([&] { engine.start(mode, true); }),
                  "the " + std::string(capture_mode_name(mode)) + " capture is not available in this build yet");
    }
    EXPECT_EQ(desktop->take(), std::vector<std::string>{});
}

// Each mode's outcome, and the work folder gone after every finish.
TEST_F(CaptureEngineTest, FinishingDoesEachModesWorkAndRemovesTheFrozenPictures)
{
    struct Case {
        CaptureMode mode;
        std::uint32_t index;
        Rect rect;
        std::string error;             // the answer's error text, "" for none
        std::vector<std::string> then; // what the desktop was asked after the overlays closed
    };
    const auto shots = (dir / "shots").string();
    // Areas are local to the monitor and cut to it: {10, 20, 100, 100} on the 64x48 left one
    // leaves 54x28 from desktop x -54. An empty area or an unknown index comes back as an error
    // with no further call, while a colour point outside the screen and the missing text
    // recognition go to the preview card and finish throws nothing. The colour point at -5,-5
    // still answers, but x 32 is past the right monitor's last column, 31.
    const Case cases[] = {
        {CaptureMode::Color,
         0,
         {-5, -5, 1, 1},
         "",
         {"copy text #FF0000", R"(preview {"kind":"color","hex":"#FF0000"})"}},
        {CaptureMode::Color,
         1,
         {32, 0, 1, 1},
         "",
         {R"(preview {"kind":"error","message":"Invalid options: outside the screen"})"}},
        {CaptureMode::Pick,
         0,
         {10, 20, 100, 100},
         "",
         {R"(emit to main capture://picked {"x":-54,"y":20,"width":54,"height":28})"}},
        {CaptureMode::Pick, 1, {40, 0, 5, 5}, "Invalid options: the selected area is empty", {}},
        {CaptureMode::Text,
         1,
         {0, 0, 4, 4},
         "",
         {R"(preview {"kind":"error","message":"screen text recognition is not available in this build yet"})"}},
        {CaptureMode::Image, 0, {0, 0, 0, 4}, "Invalid options: the selected area is empty", {}},
        {CaptureMode::Color, 7, {0, 0, 1, 1}, "unknown screen", {}},
    };
    for (const auto& [mode, index, rect, error, then] : cases) {
        SCOPED_TRACE(std::string(capture_mode_name(mode)) + " on " + std::to_string(index));
        engine.start(mode, false);
        // The path has to be read while the capture is open. The calls made by start are then
        // dropped, so the list begins with those of finish.
        const auto folder = work_dir();
        desktop->take();
        EXPECT_EQ(error_text([&] { engine.finish(index, rect); }), error);
        auto calls = desktop->take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "close overlays");
        calls.erase(calls.begin());
        EXPECT_EQ(calls, then);
        EXPECT_FALSE(std::filesystem::exists(folder));
        // The capture is over: a second finish answers nothing and does nothing.
        EXPECT_EQ(error_text([&] { engine.finish(index, rect); }), "");
        // Even with no capture open, finish asks for the overlays to be closed.
        EXPECT_EQ(desktop->take(), std::vector<std::string>{"close overlays"});
    }
    EXPECT_FALSE(std::filesystem::exists(shots));
}

TEST_F(CaptureEngineTest, AnImageIsSavedCopiedAndShownWithTheCutsSize)
{
    engine.start(CaptureMode::Image, false);
    desktop->take();
    // The right monitor is 32 wide, so a width of 100 from x 20 is cut to 12; the height of 5
    // fits.
    engine.finish(1, Rect{20, 10, 100, 5});
    const auto saved = testing::names_in(dir / "shots");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].starts_with("Screenshot ") && saved[0].ends_with(".png")) << saved[0];
    const auto path = (dir / "shots" / saved[0]).string();
    EXPECT_EQ(testing::identify(path, "%w %h %[pixel:p{0,0}]"), "12 5 srgba(0,0,255,1)");
    // The clipboard copy and the permission for the file come before the card that shows it.
    EXPECT_EQ(desktop->take(),
              (std::vector<std::string>{"close overlays", "copy image 12x5", "allow " + saved[0],
                                        "preview {\"kind\":\"image\",\"path\":" + nlohmann::json(path).dump() +
                                            ",\"width\":12,\"height\":5}"}));
    ASSERT_TRUE(engine.last_preview());
    EXPECT_EQ(preview_info_json(*engine.last_preview())["path"], path);
}

// A pointer whose wheel moves nothing: the fake monitors show one colour each.
class StillWheel final : public PointerInput
{
  public:
    // on_wheel runs inside each wheel step, which lets a test act in the middle of a scroll.
    explicit StillWheel(std::function<void()> on_wheel) : on_wheel_(std::move(on_wheel)) {}
    std::optional<PointerPosition> position() override { return PointerPosition{1, 2}; }
    void move_to(PointerPosition) override {}
    void wheel_down(std::uint32_t) override
    {
        if (on_wheel_) on_wheel_();
    }

  private:
    std::function<void()> on_wheel_;
};

class ScrollingCaptureTest : public CaptureEngineTest
{
  protected:
    // Built by a lambda called on the spot, because the extra callbacks are set by name before the
    // engine takes the setup.
    CaptureEngine scrolling{[this] {
        CaptureSetup setup{desktop, [] { return std::make_unique<FakeScreen>(); },
                           [this] {
                               return CaptureChoices{0, dir / "shots"};
                           },
                           nullptr, std::chrono::milliseconds(0)};
        // Copies on_wheel when the pointer is opened, so a test has to set it before it starts the
        // capture.
        setup.open_pointer = [this] { return std::make_unique<StillWheel>(on_wheel); };
        setup.scroll_settle = std::chrono::milliseconds(0);
        // The handle's address serves only to be non-null, and its deleter frees nothing but
        // clears escape. While the engine holds the handle, escape can be called; an empty escape
        // shows that the handle was dropped.
        setup.watch_escape = [this](std::function<void()> on_press) -> std::shared_ptr<void> {
            escape = std::move(on_press);
            ++escape_watches;
            return std::shared_ptr<void>(&escape_watches, [this](void*) { escape = nullptr; });
        };
        return setup;
    }()};
    // Declared after the engine and so built after it: the callbacks above may use these members
    // once a capture runs, but not from the engine's constructor.
    std::function<void()> on_wheel;
    std::function<void()> escape;
    int escape_watches = 0;
};

// Nothing moves under the wheel: two still steps, and the first grab is the picture.
// The main window stays hidden until the page has scrolled (it could cover the area).
TEST_F(ScrollingCaptureTest, AScrollingCaptureIsSavedCopiedAndShownLikeAScreenshot)
{
    scrolling.start(CaptureMode::Scroll, true);
    desktop->take();
    // Cut to the left monitor: x from -10 to 50 leaves 50 columns, and y from 4 to 48 leaves 44
    // rows.
    scrolling.finish(0, Rect{-10, 4, 60, 44});
    const auto saved = testing::names_in(dir / "shots");
    ASSERT_EQ(saved.size(), 1u);
    const auto path = (dir / "shots" / saved[0]).string();
    EXPECT_EQ(testing::identify(path, "%w %h %[pixel:p{0,0}]"), "50 44 srgba(255,0,0,1)");
    EXPECT_EQ(desktop->take(),
              (std::vector<std::string>{"close overlays", "copy image 50x44", "allow " + saved[0],
                                        "preview {\"kind\":\"image\",\"path\":" + nlohmann::json(path).dump() +
                                            ",\"width\":50,\"height\":44}",
                                        "show main"}));
    // Escape was watched while the page scrolled, and only then.
    EXPECT_EQ(escape_watches, 1);
    EXPECT_FALSE(escape);

    // The main window comes back after a failed finish too.
    for (const std::uint32_t index : {1u, 7u}) {
        scrolling.start(CaptureMode::Scroll, true);
        desktop->take();
        // x 40 is past the right monitor's 32 columns, so index 1 is left with an empty area; 7 is
        // no monitor at all.
        EXPECT_EQ(error_text([&] {
                      scrolling.finish(index, Rect{40, 0, 5, 5});
                  }),
                  index == 1 ? "Invalid options: the selected area is empty" : "unknown screen");
        EXPECT_EQ(desktop->take(), (std::vector<std::string>{"close overlays", "show main"}));
    }
}

// Escape or capture_cancel while the page scrolls: nothing saved, no card, and a new
// capture can start afterwards (not during).
TEST_F(ScrollingCaptureTest, ACancelledScrollKeepsNothing)
{
    for (const bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape ? "escape" : "cancel");
        // The nested start has to be ignored, since a scroll still counts as a capture in
        // progress; had it gone through, overlay calls would be among those checked below.
        on_wheel = [&] {
            scrolling.start(CaptureMode::Image, false);
            if (by_escape) {
                escape();
            } else {
                scrolling.cancel();
            }
        };
        scrolling.start(CaptureMode::Scroll, false);
        desktop->take();
        EXPECT_EQ(error_text([&] { scrolling.finish(0, Rect{0, 0, 64, 48}); }), "");
        auto calls = desktop->take();
        EXPECT_EQ(calls.front(), "close overlays");
        for (const auto& call : calls)
            EXPECT_FALSE(call.starts_with("preview") || call.starts_with("copy") || call.starts_with("overlay"))
                << call;
        EXPECT_FALSE(std::filesystem::exists(dir / "shots"));
        // The callback refers to this pass's by_escape, so it must not be kept beyond the pass.
        on_wheel = nullptr;
        scrolling.start(CaptureMode::Pick, false);
        // A new capture opening shows that the cancelled one left nothing behind that would block
        // start.
        EXPECT_EQ(scrolling.info(0)[0], "pick");
        scrolling.cancel();
    }
}

TEST_F(CaptureEngineTest, PreviewActionsFitTheContentShown)
{
    EXPECT_EQ(engine.last_preview(), std::nullopt);
    // With nothing shown yet, delete is unknown while close still works, so an action is checked
    // against the current content.
    EXPECT_EQ(error_text([&] { engine.preview_action("delete"); }), "Invalid options: unknown preview action delete");
    engine.preview_action("close");
    EXPECT_EQ(desktop->take(), std::vector<std::string>{"close preview"});

    engine.update_preview(PreviewColor{"#12AB34"});
    desktop->take();
    engine.preview_action("copy");
    EXPECT_EQ(desktop->take(), std::vector<std::string>{"copy text #12AB34"});
    EXPECT_EQ(error_text([&] { engine.preview_action("edit"); }), "Invalid options: unknown preview action edit");
    desktop->clipboard_refuses = true;
    EXPECT_EQ(error_text([&] { engine.preview_action("copy"); }), "could not copy the text: clipboard busy");
    desktop->clipboard_refuses = false;

    const auto picture = testing::magick({"-size", "3x2", "xc:red", (dir / "shot.png").string()});
    engine.update_preview(PreviewImage{picture.string(), 3, 2});
    desktop->take();
    engine.preview_action("copy");
    engine.preview_action("edit");
    // copy leaves the card open; edit sends the file's path along and then closes it.
    EXPECT_EQ(desktop->take(),
              (std::vector<std::string>{"copy image 3x2", "intent /screenshot " + picture.string(), "close preview"}));
    engine.preview_action("delete");
    EXPECT_FALSE(std::filesystem::exists(picture));
    EXPECT_EQ(desktop->take(), std::vector<std::string>{"close preview"});
    // Closing the card does not forget its content: a second delete still targets the same file,
    // fails because it is gone and does not close the card again.
    EXPECT_EQ(error_text([&] { engine.preview_action("delete"); }), "No such file or directory (os error 2)");
    EXPECT_EQ(desktop->take(), std::vector<std::string>{});

    engine.update_preview(PreviewNotice{"Shortcut taken", std::nullopt});
    // open belongs to a notice that carries an action; this one has none.
    EXPECT_EQ(error_text([&] { engine.preview_action("open"); }), "Invalid options: unknown preview action open");
    engine.update_preview(PreviewNotice{"Shortcut taken", "shortcuts"});
    desktop->take();
    engine.preview_action("open");
    EXPECT_EQ(desktop->take(), (std::vector<std::string>{"intent /settings -", "close preview"}));
    EXPECT_EQ(preview_info_json(*engine.last_preview()).dump(),
              R"({"kind":"notice","message":"Shortcut taken","action":"shortcuts"})");
}

// A record or GIF capture records the picked area, in desktop pixels, under the
// recording bar; an empty pick starts nothing.
TEST_F(CaptureEngineTest, RecordingCapturesRecordThePickedArea)
{
    std::vector<std::string> started;
    CaptureSetup setup{desktop, [] { return std::make_unique<FakeScreen>(); },
                       [this] {
                           return CaptureChoices{0, dir / "shots"};
                       },
                       nullptr, std::chrono::milliseconds(0)};
    setup.start_recording = [&started](const Rect& area, bool gif) {
        started.push_back(std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.width) +
                          "x" + std::to_string(area.height) + (gif ? " gif" : " video"));
    };
    CaptureEngine recording{std::move(setup)};
    recording.start(CaptureMode::Gif, false);
    desktop->take();
    recording.finish(0, {10, 20, 100, 100});
    // Local x 10 is -64 + 10 = -54 on the desktop, and the 64x48 monitor leaves 54x28 of the
    // 100x100.
    EXPECT_EQ(started, std::vector<std::string>{"-54,20 54x28 gif"});
    EXPECT_EQ(desktop->take(), (std::vector<std::string>{"close overlays", "recbar over 0"}));

    recording.start(CaptureMode::Record, false);
    desktop->take();
    EXPECT_EQ(error_text([&] { recording.finish(1, {40, 40, 5, 5}); }), "Invalid options: the selected area is empty");
    EXPECT_EQ(started.size(), 1U);

    // A tiny area is widened to 16 pixels each way from its top-left corner.
    recording.start(CaptureMode::Record, false);
    // The right monitor's origin is 0,0, so 3,4 needs no shift. 10x2 grows to 16x16, which still
    // fits in 32x24.
    recording.finish(1, {3, 4, 10, 2});
    EXPECT_EQ(started.back(), "3,4 16x16 video");
}

// While a recording runs, a record or GIF capture ends it instead of opening overlays:
// the second press of the shortcut stops what the first started. Other captures open
// as usual, and nothing is stopped when nothing runs.
TEST_F(CaptureEngineTest, ARecordingCaptureWhileOneRunsStopsIt)
{
    bool running = false;
    std::vector<std::string> calls;
    CaptureSetup setup{desktop, [] { return std::make_unique<FakeScreen>(); },
                       [this] {
                           return CaptureChoices{0, dir / "shots"};
                       },
                       nullptr, std::chrono::milliseconds(0)};
    setup.start_recording = [&](const Rect&, bool gif) {
        running = true;
        calls.push_back(gif ? "start gif" : "start video");
    };
    // The return value tells the engine whether something was stopped: true ends the start there,
    // false lets the overlays open. Clearing running in the same step means that a second stop
    // finds nothing.
    setup.stop_recording = [&] {
        calls.push_back(running ? "stop" : "stop (none)");
        return std::exchange(running, false);
    };
    CaptureEngine recording{std::move(setup)};

    recording.start(CaptureMode::Record, false);
    recording.finish(0, {10, 20, 100, 100});
    desktop->take();
    recording.start(CaptureMode::Gif, false);
    EXPECT_EQ(desktop->take(), std::vector<std::string>{});
    EXPECT_EQ(error_text([&] { (void)recording.info(0); }), "no capture in progress");
    // The first start asks too and hears that nothing runs, hence stop (none) before start video.
    // A GIF start stops a video, so the two kinds need not match.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop (none)", "start video", "stop"}));

    // Nothing runs now: the capture opens.
    recording.start(CaptureMode::Record, false);
    EXPECT_EQ(recording.info(0)[0], "record");
    recording.cancel();
    EXPECT_EQ(calls.back(), "stop (none)");

    // Other captures leave a running recording alone.
    running = true;
    calls.clear();
    recording.start(CaptureMode::Image, false);
    EXPECT_EQ(recording.info(0)[0], "image");
    recording.cancel();
    EXPECT_EQ(calls, std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
