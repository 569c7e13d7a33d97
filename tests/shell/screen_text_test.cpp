// A text capture in the program on the test display: the area of a window showing
// "HELLO 123" is read by Tesseract into the preview card and onto the clipboard; an
// area without text and a language whose data is missing end in the card's message.
// The program folder holds only the English data.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>
#include <optional>

#include "platform/child_process.h"
#include "shell/program_shell.h"
#include "shell/window_manager.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program folder whose Tesseract data is English alone.
fs::path english_only(const ScratchDir& folder)
{
    const fs::path tessdata = folder / "tesseract" / "tessdata";
    fs::create_directories(tessdata);
    fs::create_symlink(fs::path(RUVO_PROGRAMS_DIR) / "tesseract" / "tessdata" / "eng.traineddata",
                       tessdata / "eng.traineddata");
    return folder.path();
}

// A window of the test's own showing one line of large black text on white.
class TextWindow
{
  public:
    TextWindow(const char* title, const char* text, int x, int y) : has_text_(*text != '\0'), x_(x), y_(y)
    {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), title);
        gtk_window_set_default_size(GTK_WINDOW(window_), 560, 160);
        GtkWidget* label = gtk_label_new(nullptr);
        const std::string markup =
            std::string("<span font=\"DejaVu Sans 40\" foreground=\"#000000\">") + text + "</span>";
        gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background: #ffffff; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        gtk_container_add(GTK_CONTAINER(window_), label);
        gtk_window_move(GTK_WINDOW(window_), x, y);
        // Above the program's main window, which the window manager may keep in front.
        gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        gtk_widget_show_all(window_);
    }
    ~TextWindow() { gtk_widget_destroy(window_); }

  private:
    // Whether the root window shows the window's white inside, with dark text in it
    // when it has text.
    bool on_screen(const nlohmann::json& area) const
    {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area["x"], area["y"], area["width"],
                                                     area["height"]);
        if (shot == nullptr) return false;
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        bool white = false;
        bool dark = false;
        for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
            for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                white = white || (p[0] > 240 && p[1] > 240 && p[2] > 240);
                dark = dark || (p[0] < 40 && p[1] < 40 && p[2] < 40);
            }
        g_object_unref(shot);
        return white && (dark || !has_text_);
    }

  public:
    // The window's inside on the root window, once it is mapped, placed and drawn on the
    // screen (its white, and its text when it has some): {x, y, width, height}.
    nlohmann::json inside()
    {
        EXPECT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window_); }, testing::kEventLimit));
        // The window manager may still move it to make room for its frame: the place
        // counts once it has held for a few frames.
        nlohmann::json area;
        int steady = 0;
        int unplaced = 0;
        EXPECT_TRUE(spin_until(
            [&] {
                int x = 0, y = 0;
                gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
                const nlohmann::json now{{"x", x},
                                         {"y", y},
                                         {"width", gtk_widget_get_allocated_width(window_)},
                                         {"height", gtk_widget_get_allocated_height(window_)}};
                steady = now == area && on_screen(now) ? steady + 1 : 0;
                area = now;
                // A map request made while the test's window manager was still starting
                // can go unanswered: ask again.
                if (x == 0 && y == 0 && ++unplaced % 40 == 0) {
                    gtk_widget_hide(window_);
                    gtk_window_move(GTK_WINDOW(window_), x_, y_);
                    gtk_widget_show_all(window_);
                }
                if (steady < 5) spin_for(50ms);
                return steady >= 5;
            },
            10s));
        return area;
    }
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

  private:
    bool has_text_;
    int x_;
    int y_;
    GtkWidget* window_ = nullptr;
};

class ScreenText : public ::testing::Test
{
  protected:
    // The capture settings are read afresh for every capture.
    void use_languages(const std::vector<std::string>& languages)
    {
        program.write_capture_settings(
            {{"delay", 0}, {"screenshotDir", (program.home / "shots").string()}, {"ocrLanguages", languages}});
    }

    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object())
    {
        return program.call(name, args);
    }

    std::string paste() { return paste_clipboard(); }

    // A text capture over the area, less a margin on every side; the area is on the
    // root window, the selection in the first monitor's picture.
    void capture_text_in(const nlohmann::json& area, int margin)
    {
        ASSERT_TRUE(call("capture_start", {{"mode", "text"}}).ok);
        const auto shot = nlohmann::json::parse(call("capture_info", {{"index", 0}}).json)[1];
        const nlohmann::json rect{{"x", area["x"].get<int>() - shot["x"].get<int>() + margin},
                                  {"y", area["y"].get<int>() - shot["y"].get<int>() + margin},
                                  {"width", area["width"].get<int>() - 2 * margin},
                                  {"height", area["height"].get<int>() - 2 * margin}};
        EXPECT_EQ(call("capture_finish", {{"index", 0}, {"rect", rect}}).json, "null");
    }

    void expect_no_work_folder()
    {
        for (const auto& name : names_in(temp.path()))
            EXPECT_FALSE(name.starts_with("ruvo-work-")) << name;
    }

    TestWindowManager window_manager;
    ScratchDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ScratchDir programs;
    ProgramShell program{english_only(programs)};
};

TEST_F(ScreenText, TheTextOfAnAreaGoesToTheCardAndTheClipboard)
{
    use_languages({"eng"});
    {
        TextWindow text("Ruvo text target", "HELLO 123", 200, 150);
        capture_text_in(text.inside(), 6);
    }
    EXPECT_EQ(call("preview_info").json, R"({"kind":"text","text":"HELLO 123"})");
    EXPECT_EQ(paste(), "HELLO 123");
    expect_no_work_folder();

    // A plain white area: nothing to read, nothing copied.
    {
        TextWindow blank("Ruvo blank target", "", 200, 150);
        capture_text_in(blank.inside(), 6);
    }
    EXPECT_EQ(call("preview_info").json, R"({"kind":"error","message":"No text was found in that area."})");
    EXPECT_EQ(paste(), "HELLO 123");
    expect_no_work_folder();
}

TEST_F(ScreenText, AMissingLanguageIsNamedInTheCard)
{
    use_languages({"eng", "amh"});
    TextWindow text("Ruvo text target", "HELLO 123", 200, 150);
    capture_text_in(text.inside(), 6);
    EXPECT_EQ(call("preview_info").json,
              R"({"kind":"error","message":"OCR language data for amh is missing. Reinstall the app."})");
    expect_no_work_folder();
}

} // namespace
} // namespace ruvo::testing
