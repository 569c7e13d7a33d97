// The program's main window converting a file as a user does it: the output folder
// and the file are picked through the real file dialogs, the job runs through the
// dispatcher, the queue and the conversion programs, and the finished row shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/program_shell.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;

std::string js_text(const std::string& text)
{
    return nlohmann::json(text).dump();
}

// Waits until a page expression is true.
bool page_shows(WebKitWebView* view, const std::string& expression,
                std::chrono::milliseconds limit = testing::kEventLimit)
{
    return spin_until([&] { return run_in_page(view, "return !!(" + expression + ");") == true; }, limit);
}

// Clicks the element in the page; an answer the click waits for (a dialog) comes later.
void click(WebKitWebView* view, const std::string& selector)
{
    auto result = run_in_page(view, "document.querySelector(" + js_text(selector) + ").click(); return null;");
    EXPECT_TRUE(result.is_null()) << selector << ": " << result;
}

// Saves what the screen shows in the window's area; false when nothing could be taken.
bool save_window_shot(GtkWindow* window, const fs::path& file)
{
    GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(window));
    if (drawn == nullptr) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(drawn, &x, &y);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(drawn),
                                                 gdk_window_get_height(drawn));
    if (shot == nullptr) return false;
    bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

TEST(MainWindow, ConvertsAFilePickedThroughTheDialogsIntoTheChosenFolder)
{
    const fs::path programs = RUVO_PROGRAMS_DIR;
    ASSERT_TRUE(fs::exists(programs / "pandoc")) << programs << " has no pandoc: run `make setup`";
    ProgramShell program(programs);
    auto input = program.home.write("documents/notes.md", "# Notes\n\nA paragraph.\n");
    auto out = program.home / "converted";
    fs::create_directories(out);

    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(program.main_window())));
    ASSERT_TRUE(page_shows(view, R"(document.querySelector('main section[data-screen="docs"]'))"))
        << "the document screen did not show";

    click(view, R"([data-testid="output-folder"] button)");
    pick_in_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, out);
    ASSERT_TRUE(page_shows(view, R"(document.querySelector('[data-testid="output-folder-path"]').title === )" +
                                     js_text(out.string())))
        << "the chosen folder did not show";

    click(view, R"([data-testid="dropzone"] button)");
    pick_in_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, input);
    ASSERT_TRUE(page_shows(
        view, R"([...document.querySelectorAll('[data-testid="file-name"]')].map((e) => e.title).join('|') === )" +
                  js_text(input.string())))
        << "the picked file was not listed";

    // HTML is made by pandoc alone.
    EXPECT_EQ(choose_target_format(view, "html"), "html");
    // Start waits for the LibreOffice check's first answer.
    ASSERT_TRUE(page_shows(view, R"(!document.querySelector('[data-testid="start"]').disabled)"))
        << "Start stayed disabled";
    click(view, R"([data-testid="start"])");

    const std::string row = R"(document.querySelector('[data-testid="job-row"]'))";
    ASSERT_TRUE(page_shows(view, row + " && ['done', 'failed', 'cancelled'].includes(" + row + ".dataset.state)",
                           testing::kJobLimit))
        << "the job did not end";
    EXPECT_EQ(run_in_page(view, "return " + row + ".dataset.state;"), "done")
        << run_in_page(view, "return " + row + ".textContent;");
    EXPECT_EQ(run_in_page(view, "return " + row + R"(.querySelector('[data-testid="job-outputs"]').textContent;)"),
              "→ notes.html");

    auto output = out / "notes.html";
    ASSERT_TRUE(fs::exists(output)) << "nothing at " << output;
    auto html = read_file(output);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 200);
    EXPECT_NE(html.find(">Notes</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>A paragraph.</p>"), std::string::npos) << html;

    // The finished row as the user sees it, kept with the test's output.
    run_in_page(view, row + R"(.scrollIntoView({block: 'center'});
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));)");
    spin_for(std::chrono::milliseconds(500));
    auto shot = fs::read_symlink("/proc/self/exe").parent_path() / "shell-converted-row.png";
    EXPECT_TRUE(save_window_shot(program.main_window(), shot)) << shot;
}

} // namespace
} // namespace ruvo::testing
