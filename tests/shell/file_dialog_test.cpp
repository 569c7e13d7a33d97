// The main window's Browse button with several files picked in the real file
// dialog by the mouse and the keyboard, the way users pick them, again and again:
// every answer must reach the page, and the program must live through all of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "shell/program_shell.h"
#include "shell/window_manager.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;

// Every other round the user lingers in the dialog.
constexpr int kRounds = 6;
constexpr int kFilesPerRound = 5;

// Input as the X server's test extension sends it: the events go through the
// server to whatever window is under the pointer, as a user's would.
void xdotool(const std::vector<std::string>& args)
{
    ChildRunOptions options;
    options.time_limit = testing::kEventLimit;
    auto result = run_child({"/usr/bin/xdotool", args}, options);
    ASSERT_EQ(result.exit_code, 0) << "xdotool " << args.front();
}

GtkTreeView* file_list_of(GtkWidget* widget)
{
    if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = file_list_of(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

int row_count(GtkTreeView* list)
{
    GtkTreeModel* model = gtk_tree_view_get_model(list);
    return model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

int selected_count(GtkFileChooser* chooser)
{
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    int count = static_cast<int>(g_slist_length(files));
    g_slist_free_full(files, g_free);
    return count;
}

// The centre of a widget on the screen.
std::pair<int, int> screen_centre(GtkWidget* widget)
{
    GtkAllocation box{};
    gtk_widget_get_allocation(widget, &box);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), box.width / 2, box.height / 2, &x, &y);
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &origin_x, &origin_y);
    return {origin_x + x, origin_y + y};
}

// Where a row of the file list is on the screen.
std::pair<int, int> row_on_screen(GtkTreeView* list, int row)
{
    GdkRectangle cell{};
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_get_cell_area(list, path, nullptr, &cell);
    gtk_tree_path_free(path);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_tree_view_get_bin_window(list), &x, &y);
    return {x + 40, y + cell.y + cell.height / 2};
}

void click_at(std::pair<int, int> point, const std::vector<std::string>& modifiers = {})
{
    xdotool({"mousemove", "--sync", std::to_string(point.first), std::to_string(point.second)});
    for (const auto& key : modifiers)
        xdotool({"keydown", key});
    xdotool({"click", "1"});
    for (const auto& key : modifiers)
        xdotool({"keyup", key});
}

// The dialog shows `folder`; the user clicks its first file, Shift-clicks its last
// and clicks Open, at once or after a while.
void pick_all_in_dialog(const fs::path& folder, int expected, bool slow)
{
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }))
        << "no file dialog";
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    GtkTreeView* list = file_list_of(GTK_WIDGET(dialog));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spin_until([&] { return row_count(list) == expected && gtk_widget_get_mapped(GTK_WIDGET(list)); }))
        << "the dialog did not show " << folder;
    spin_for(std::chrono::milliseconds(100));
    // A user choosing several files takes their time, and nothing passes between the
    // page and the program meanwhile: long enough for WebKit to drop what it lent
    // the call that opened the dialog.
    if (slow) spin_for(std::chrono::seconds(11));

    click_at(row_on_screen(list, 0));
    ASSERT_TRUE(spin_until([&] { return selected_count(chooser) == 1; })) << "the click selected nothing";
    click_at(row_on_screen(list, expected - 1), {"shift"});
    ASSERT_TRUE(spin_until([&] { return selected_count(chooser) == expected; }))
        << "Shift-click selected " << selected_count(chooser);
    GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(open, nullptr);
    click_at(screen_centre(open));
}

std::string js_text(const std::string& text)
{
    return nlohmann::json(text).dump();
}

TEST(MainWindow, SeveralFilesPickedInTheBrowseDialogAllReachThePageEveryTime)
{
    TestWindowManager window_manager;
    ASSERT_TRUE(window_manager.running()) << "no window manager on the test display (openbox)";
    ProgramShell program(RUVO_PROGRAMS_DIR);
    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    auto shows = [&](const std::string& expression) {
        return spin_until([&] { return run_in_page(view, "return !!(" + expression + ");") == true; },
                          std::chrono::seconds(30));
    };
    ASSERT_TRUE(shows(R"(document.querySelector('[data-testid="dropzone"] button'))")) << "no Browse button";

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto folder = program.home / ("picked-" + std::to_string(round));
        std::vector<std::string> expected;
        for (int i = 0; i < kFilesPerRound; ++i) {
            expected.push_back(
                program.home.write(folder.filename() / ("notes " + std::to_string(i) + ".md"), "# Notes\n").string());
        }

        EXPECT_EQ(run_in_page(view, R"(document.querySelector('[data-testid="dropzone"] button').click(); return 1;)"),
                  1);
        pick_all_in_dialog(folder, kFilesPerRound, round % 2 == 1);
        if (::testing::Test::HasFatalFailure()) return;

        const std::string names =
            R"([...document.querySelectorAll('[data-testid="file-name"]')].map((e) => e.title).sort().join('|'))";
        std::string joined;
        for (const auto& file : expected)
            joined += (joined.empty() ? "" : "|") + file;
        ASSERT_TRUE(shows(names + " === " + js_text(joined)))
            << "the page lists " << run_in_page(view, "return " + names + ";");

        // The list starts empty for the next round.
        EXPECT_EQ(run_in_page(view, R"([...document.querySelectorAll('button')]
            .find((b) => b.closest('section') && b.textContent.trim() === 'Clear all')?.click(); return 1;)"),
                  1);
        ASSERT_TRUE(shows(R"(!document.querySelector('[data-testid="file-name"]'))")) << "the list was not cleared";
    }
}

} // namespace
} // namespace ruvo::testing
