// The suite edition's capture screens driven as a user drives them, in the real
// program on the test display: the page's buttons are clicked, the overlay gets a real
// drag through the X server's test extension, and the files that come out are judged
// by ImageMagick and FFprobe. A picture of the whole screen is kept at each step
// (in $RUVO_TEST_ARTEFACTS/<test>, else build/test-artefacts/<test>).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "shell/program_shell.h"
#include "shell/suite_page.h"
#include "shell/window_manager.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string js_text(const std::string& text)
{
    return nlohmann::json(text).dump();
}

// Page expressions for an element: the first one the selector finds, and the button
// in `scope` that reads `name`.
std::string element(const std::string& selector)
{
    return "document.querySelector(" + js_text(selector) + ")";
}

std::string button(const std::string& scope, const std::string& name)
{
    return "[...document.querySelectorAll(" + js_text(scope + " button") +
           ")].find(b => b.textContent.trim() === " + js_text(name) + ")";
}

// A page expression: the picture is in the page and has loaded.
std::string picture_shown(const std::string& selector)
{
    return element(selector) + "?.naturalWidth > 0";
}

void click(WebKitWebView* view, const std::string& found)
{
    const auto result = run_in_page(view, found + ".click(); return null;");
    EXPECT_TRUE(result.is_null()) << found << ": " << result;
}

ChildResult run_tool(const std::string& program, const std::vector<std::string>& args)
{
    ChildRunOptions options;
    options.time_limit = testing::kEventLimit;
    return run_child({program, args}, options);
}

void xdotool(const std::vector<std::string>& args)
{
    ASSERT_EQ(run_tool("/usr/bin/xdotool", args).exit_code, 0) << "xdotool " << args.front();
}

// Only the letters and digits of a text, in lower case: how a reading of the screen is
// compared, since the reader may take a comma for a full stop.
std::string letters_of(const std::string& text)
{
    std::string kept;
    for (unsigned char c : text)
        if (std::isalnum(c)) kept += static_cast<char>(std::tolower(c));
    return kept;
}

class SuiteFlows : public ::testing::Test
{
  protected:
    SuiteFlows()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const char* root = std::getenv("RUVO_TEST_ARTEFACTS");
        artefacts = fs::path(root && *root ? root : RUVO_TEST_ARTEFACTS_DIR) / test->name();
        fs::remove_all(artefacts);
        fs::create_directories(artefacts);
    }

    // Waits until the window is open and its page's expression is true.
    bool page_shows(const std::string& label, const std::string& expression,
                    std::chrono::milliseconds limit = testing::kEventLimit)
    {
        return spin_until(
            [&] {
                return program.shell->has_window(label) &&
                       run_in_page(static_cast<WebKitWebView*>(program.shell->web_view(label)),
                                   "return !!(" + expression + ");") == true;
            },
            limit);
    }

    // Opens a screen in the main window and waits until it shows. The page routes to
    // the screen it starts on once it has loaded, so the address is set until it holds.
    void open_screen(const std::string& name)
    {
        const std::string hash = js_text("#/" + name);
        ASSERT_TRUE(spin_until(
            [&] {
                return run_in_page(program.main_view(), "if (location.hash !== " + hash + ") location.hash = " + hash +
                                                            "; return !!document.querySelector('[data-screen=" + name +
                                                            "]');") == true;
            },
            20s))
            << run_in_page(program.main_view(), "return location.href + ' ' + document.body.innerText.slice(0, 400);");
    }

    // The whole virtual screen as it looks now, kept as `step`.png.
    void keep_screen(const std::string& step)
    {
        spin_for(150ms);
        const auto shot = run_tool("/usr/bin/import", {"-window", "root", (artefacts / (step + ".png")).string()});
        EXPECT_EQ(shot.exit_code, 0) << step;
    }

    // Where an element of the main window's page is on the screen; nothing while the
    // page has no such element.
    std::optional<GdkRectangle> on_screen(const std::string& found)
    {
        const auto box = run_in_page(program.main_view(), "const r = " + found +
                                                              ".getBoundingClientRect(); return [r.x, r.y, r.width, "
                                                              "r.height].map(Math.round);");
        if (!box.is_array()) return std::nullopt;
        const auto [x, y] = page_point_on_screen(program.main_view(), box[0].get<int>(), box[1].get<int>());
        return GdkRectangle{x, y, box[2].get<int>(), box[3].get<int>()};
    }

    // Clicks an element of the main window with the pointer, through the X server,
    // brought into view first as a user would scroll to it: to the middle of the
    // screen, clear of the bar stuck to its bottom.
    void press(const std::string& found)
    {
        run_in_page(program.main_view(), found + ".scrollIntoView({block: 'center'});");
        const auto shown = on_screen(found);
        ASSERT_TRUE(shown.has_value()) << found << " is not on the page";
        const GdkRectangle box = *shown;
        xdotool({"mousemove", "--sync", std::to_string(box.x + box.width / 2), std::to_string(box.y + box.height / 2)});
        xdotool({"click", "1"});
    }

    // The text the screen shows where the element is, read back by Tesseract from the
    // screen's pixels: what the user reads, whatever the page's text says. The picture
    // read is kept as `step`.png.
    std::string painted_text(const std::string& found, const std::string& step)
    {
        const auto shown = on_screen(found);
        if (!shown.has_value()) return "(not on the page: " + found + ")";
        const GdkRectangle box = *shown;
        const fs::path picture = artefacts / (step + ".png");
        GdkPixbuf* shot =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), box.x, box.y, box.width, box.height);
        if (shot == nullptr) return "(nothing on the screen at " + found + ")";
        // Text of the page's size reads reliably at three times its size.
        GdkPixbuf* large = gdk_pixbuf_scale_simple(shot, box.width * 3, box.height * 3, GDK_INTERP_BILINEAR);
        const bool saved = gdk_pixbuf_save(large, picture.c_str(), "png", nullptr, nullptr);
        g_object_unref(large);
        g_object_unref(shot);
        if (!saved) return "(could not keep " + picture.string() + ")";
        // One thread: with the cores busy, Tesseract's threads wait on each other for
        // longer than the whole wait for the screen.
        ChildCommand tesseract{"/usr/bin/tesseract", {picture.string(), "stdout", "--psm", "7"}};
        tesseract.environment.push_back("OMP_THREAD_LIMIT=1");
        ChildRunOptions options;
        options.time_limit = testing::kEventLimit;
        return run_child(tesseract, options).stdout_bytes;
    }

    // Waits until the screen shows `text` where the element is.
    bool screen_reads(const std::string& found, const std::string& text, const std::string& step)
    {
        return spin_until([&] { return letters_of(painted_text(found, step)) == letters_of(text); });
    }

    TestWindowManager window_manager;
    ScratchDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ProgramShell program{RUVO_PROGRAMS_DIR, suite_page_assets()};
    fs::path artefacts;
};

TEST_F(SuiteFlows, APictureOfADraggedArea)
{
    const fs::path shots = program.home / "shots";
    program.write_capture_settings({{"delay", 0}, {"screenshotDir", shots.string()}});
    open_screen("screenshot");
    keep_screen("1-screen");

    click(program.main_view(), element("[data-mode=image]"));
    ASSERT_TRUE(page_shows("overlay-0", picture_shown("[data-testid=capture-overlay] img")));
    ASSERT_TRUE(spin_until([&] { return program.shell->window_visible("overlay-0"); }));
    keep_screen("2-overlay");

    xdotool({"mousemove", "100", "120"});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", "250", "200"});
    xdotool({"mousemove", "400", "320"});
    spin_for(100ms);
    keep_screen("3-dragging");
    xdotool({"mouseup", "1"});

    ASSERT_TRUE(page_shows("preview", picture_shown("[data-testid=preview-card] img")));
    EXPECT_FALSE(program.shell->has_window("overlay-0"));
    keep_screen("4-preview");
    const auto names = names_in(shots);
    ASSERT_EQ(names.size(), 1u);
    const auto identify = run_tool("/usr/bin/identify", {"-format", "%m %w %h", (shots / names[0]).string()});
    EXPECT_EQ(identify.stdout_bytes, "PNG 300 200");
}

TEST_F(SuiteFlows, ARecordingOfTheWholeScreenOpensInTheEditor)
{
    open_screen("recorder");
    WebKitWebView* main = program.main_view();
    const std::string start = button("[data-testid=recorder-setup]", "Start recording");
    ASSERT_TRUE(page_shows(kMainLabel, start + " && !" + start + ".disabled"));
    click(main, element("input[name=recorder-source][value=screen]"));
    // The test display has no sound server: the computer's sound is left out.
    EXPECT_EQ(run_in_page(main, "const box = [...document.querySelectorAll('[data-testid=recorder-setup] label')]"
                                ".find(l => l.textContent.includes('Record sound from the computer'))"
                                "?.querySelector('input'); if (box?.checked) box.click(); return !!box;"),
              true);
    keep_screen("1-setup");
    const auto start_clicked = std::chrono::steady_clock::now();
    click(main, start);

    ASSERT_TRUE(page_shows(kMainLabel, element("[data-testid=recorder-countdown]"), testing::kEventLimit));
    ASSERT_TRUE(page_shows(kMainLabel, element("[data-testid=recorder-running]"), testing::kEventLimit));
    const auto started = std::chrono::steady_clock::now();
    keep_screen("2-recording");
    spin_for(std::chrono::duration_cast<std::chrono::milliseconds>(3s - (std::chrono::steady_clock::now() - started)));
    click(main, button("[data-testid=recorder-running]", "Stop"));
    const std::chrono::duration<double> start_to_stop = std::chrono::steady_clock::now() - start_clicked;

    ASSERT_TRUE(page_shows(kMainLabel,
                           "document.querySelectorAll('[data-testid=timeline-part]').length > 0 && "
                           "document.querySelectorAll('[data-testid=timeline] img').length > 0",
                           testing::kJobLimit))
        << run_in_page(main, "return document.querySelector('main, body').innerText;");
    keep_screen("3-editor");

    const fs::path folder = nlohmann::json::parse(program.call("default_output_dir").json).get<std::string>();
    std::vector<std::string> clips;
    for (const auto& name : names_in(folder))
        if (name.ends_with(".mp4")) clips.push_back(name);
    ASSERT_EQ(clips.size(), 1u) << folder;
    // At least the three seconds it was seen running; at most the time from Start to Stop,
    // countdown included, however slowly a busy machine showed each step.
    const double recorded = seconds_of(folder / clips[0]);
    EXPECT_GE(recorded, 3.0 - 0.8);
    EXPECT_LE(recorded, start_to_stop.count() + 0.8);
}

// What Start waits for on Fill & edit, with a form PDF added through the real file
// dialog: the page says what to do next, also once an empty text box was added. The
// way there is the user's: the pointer clicks the sidebar, the card, Browse and Add
// text, and the reason is read both in the page and from the screen. The window is
// at its smallest, where the form is taller than the screen and the bar with Start
// stays stuck to the bottom of the window while its reason changes.
TEST_F(SuiteFlows, FillAndEditSaysWhatItWaitsForWithAFormPickedInTheDialog)
{
    const fs::path form = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "redact-form-field.pdf";
    const std::string nothing_yet = "Fill in a field, or add text, a picture or a shape.";
    WebKitWebView* main = program.main_view();
    gtk_window_resize(program.main_window(), 820, 600);
    ASSERT_TRUE(page_shows(kMainLabel, "innerWidth === 820 && innerHeight === 600"))
        << run_in_page(main, "return [innerWidth, innerHeight];");
    const std::string pdf_tools = "[...document.querySelectorAll('nav a')].find(a => a.textContent.trim() === "
                                  "'PDF Tools')";
    ASSERT_TRUE(page_shows(kMainLabel, pdf_tools));
    // The page routes to the screen it starts on once it has loaded: a click before
    // that is undone, and the user clicks again.
    ASSERT_TRUE(spin_until([&] {
        press(pdf_tools);
        return page_shows(kMainLabel, element("[data-op=fill]"), 2s);
    }));
    press(element("[data-op=fill]"));
    const std::string browse = element("[data-op-page=fill] [data-testid=dropzone] button");
    ASSERT_TRUE(page_shows(kMainLabel, browse));
    press(browse);
    pick_in_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, form);
    ASSERT_TRUE(page_shows(kMainLabel, element("input[data-field=acct]")))
        << run_in_page(main, "return document.querySelector('main').innerText;");
    keep_screen("1-form-listed");
    // The bar is stuck: below it the page goes on.
    const std::string bar = element("[data-testid=action-bar]");
    EXPECT_TRUE(page_shows(kMainLabel,
                           "(() => { const s = document.querySelector('[data-screen-scroller]'); "
                           "return s.scrollHeight > s.clientHeight && " +
                               bar + ".getBoundingClientRect().bottom >= s.getBoundingClientRect().bottom - 1; })()"))
        << run_in_page(main, "return " + bar + ".getBoundingClientRect().toJSON();");

    const std::string start = element("[data-testid=start]");
    const std::string reason = element("[data-testid=start-reason]");
    auto reason_reads = [&](const std::string& text) {
        return page_shows(kMainLabel,
                          "(" + reason + "?.textContent ?? null) === " + js_text(text) + " && " + start + ".disabled");
    };
    EXPECT_TRUE(reason_reads(nothing_yet)) << run_in_page(main, "return " + reason + "?.textContent ?? null;");
    EXPECT_TRUE(screen_reads(reason, nothing_yet, "1-reason-read")) << painted_text(reason, "1-reason-read");

    press(button("[data-op-page=fill]", "+ Add text"));
    ASSERT_TRUE(page_shows(kMainLabel, element("textarea")));
    keep_screen("2-empty-text-box");
    EXPECT_TRUE(reason_reads(nothing_yet)) << run_in_page(main, "return " + reason + "?.textContent ?? null;");
    EXPECT_TRUE(screen_reads(reason, nothing_yet, "2-reason-read")) << painted_text(reason, "2-reason-read");
}

} // namespace
} // namespace ruvo::testing
