// Files dragged from another program onto the main window, with the real pointer:
// the drop adds them to the document screen's list and the drop zone lets go of its
// highlight, from the very first drag after the window opened.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "shell/program_shell.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;

const std::string kListed =
    R"([...document.querySelectorAll('[data-testid="file-name"]')].map((e) => e.title).join('|'))";
const std::string kZone = R"(document.querySelector('[data-testid="dropzone"]'))";

bool page_shows(WebKitWebView* view, const std::string& expression,
                std::chrono::milliseconds limit = testing::kEventLimit)
{
    return spin_until([&] { return run_in_page(view, "return !!(" + expression + ");") == true; }, limit);
}

std::string listed(WebKitWebView* view)
{
    return run_in_page(view, "return " + kListed + ";").get<std::string>();
}

bool zone_active(WebKitWebView* view)
{
    return run_in_page(view, "return !!" + kZone + ".dataset.active;") == true;
}

// The middle of the drop zone on the screen, where the pointer is to let go.
std::pair<int, int> drop_zone_on_screen(WebKitWebView* view)
{
    auto box = run_in_page(view, "const r = " + kZone +
                                     ".getBoundingClientRect(); return [Math.round(r.x + r.width / 2), "
                                     "Math.round(r.y + r.height / 2)];");
    EXPECT_TRUE(box.is_array()) << box;
    if (!box.is_array()) return {0, 0};
    return page_point_on_screen(view, box[0].get<int>(), box[1].get<int>());
}

// How the drag source ended: its exit status (0: the drop was taken) and what it said.
struct DragEnd {
    int status = -1;
    std::string log;
};

// Runs the drag source to its end while this process's main loop keeps the window
// answering.
DragEnd drag_files(WebKitWebView* view, std::vector<std::string> options, const std::vector<fs::path>& files)
{
    auto [x, y] = drop_zone_on_screen(view);
    ChildCommand command{RUVO_DRAG_SOURCE, std::move(options)};
    command.args.push_back(std::to_string(x));
    command.args.push_back(std::to_string(y));
    for (const auto& file : files)
        command.args.push_back(file.string());
    auto run = std::async(std::launch::async, [command] {
        ChildRunOptions options;
        options.time_limit = testing::kEventLimit;
        return run_child(command, options);
    });
    spin_until([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
               std::chrono::seconds(40));
    auto result = run.get();
    DragEnd end;
    if (result.end == ChildEnd::Exited) end.status = result.exit_code;
    for (const auto& line : result.stderr_tail)
        end.log += "drag source: " + line + "\n";
    return end;
}

TEST(MainWindowDrops, TheFirstDropListsTheFilesAndClearsTheHighlight)
{
    ProgramShell program(RUVO_PROGRAMS_DIR);
    auto first = program.home.write("documents/first.md", "# One\n");
    auto second = program.home.write("documents/second.txt", "two\n");
    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(page_shows(view, R"(document.querySelector('main section[data-screen="docs"]'))"))
        << "the document screen did not show";

    auto end = drag_files(view, {}, {first, second});
    EXPECT_EQ(end.status, 0) << "the window refused the drop\n" << end.log;
    EXPECT_TRUE(page_shows(view, kListed + " === " + nlohmann::json(first.string() + "|" + second.string()).dump()))
        << "listed after the first drop: " << listed(view);
    EXPECT_TRUE(page_shows(view, "!" + kZone + ".dataset.active")) << "the drop zone stayed highlighted";
}

TEST(MainWindowDrops, ADragThatOnlyPassesAddsNothingAndLaterDropsStillArrive)
{
    ProgramShell program(RUVO_PROGRAMS_DIR);
    auto first = program.home.write("documents/first.md", "# One\n");
    auto passing = program.home.write("documents/passing.md", "# Passing\n");
    auto later = program.home.write("documents/later.csv", "a,b\n");
    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(page_shows(view, R"(document.querySelector('main section[data-screen="docs"]'))"));

    auto end = drag_files(view, {}, {first});
    ASSERT_EQ(end.status, 0) << end.log;
    ASSERT_TRUE(page_shows(view, kListed + " === " + nlohmann::json(first.string()).dump())) << listed(view);

    // Over the window and back: released over the source, which takes no drops.
    end = drag_files(view, {"--leave"}, {passing});
    EXPECT_EQ(end.status, 1) << end.log;
    EXPECT_TRUE(page_shows(view, "!" + kZone + ".dataset.active")) << "the drop zone stayed highlighted";
    spin_for(std::chrono::milliseconds(300));
    EXPECT_EQ(listed(view), first.string()) << "a drag that did not drop added files";

    end = drag_files(view, {}, {later});
    EXPECT_EQ(end.status, 0) << end.log;
    EXPECT_TRUE(page_shows(view, kListed + " === " + nlohmann::json(first.string() + "|" + later.string()).dump()))
        << listed(view);
    EXPECT_FALSE(zone_active(view));
}

} // namespace
} // namespace ruvo::testing
