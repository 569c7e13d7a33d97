// "Show in folder" on a system where nothing can show a folder: no file manager on
// the session bus and no program registered for folders. The user must be told so.
//
// GLib reads the XDG folders once per process, so the system without a file manager
// is set up for a second run of this test program, which does the clicking.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/child_process.h"
#include "shell/program_shell.h"

#include "support/waits.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* kNoFileManager = "No file manager is set up to show folders on this system.";

std::string js_text(const std::string& text)
{
    return nlohmann::json(text).dump();
}

// Run only by ShowInFolder.WithoutAFileManagerThePageSaysWhy, in a process whose
// XDG folders hold no handler for folders.
TEST(ShowInFolder, DISABLED_OnASystemWithoutAFileManager)
{
    ProgramShell program(RUVO_PROGRAMS_DIR);
    auto input = program.home.write("documents/notes.md", "# Notes\n");
    WebKitWebView* view = program.main_view();
    ASSERT_NE(view, nullptr);
    auto shows = [&](const std::string& expression, std::chrono::seconds limit = testing::kEventLimit) {
        return spin_until([&] { return run_in_page(view, "return !!(" + expression + ");") == true; }, limit);
    };
    ASSERT_TRUE(shows(R"(document.querySelector('[data-testid="dropzone"]'))")) << "no drop zone";

    // The bridge itself answers the failure...
    EXPECT_EQ(run_in_page(view, "return await window.__RUVO__.invoke('plugin:opener|reveal_item_in_dir', {path: " +
                                    js_text(input.string()) + "}).then(() => 'shown', (e) => e);"),
              kNoFileManager);

    // ...and the finished job's row shows it when its button is pressed. The file comes
    // in as a drop, as from a file manager elsewhere.
    ASSERT_TRUE(spin_until([&] {
        program.shell->emit_to("main", "drag://drop",
                               {{"paths", {input.string()}}, {"position", {{"x", 100}, {"y", 100}}}});
        spin_for(std::chrono::milliseconds(200));
        return run_in_page(view, R"(return document.querySelectorAll('[data-testid="file-name"]').length;)") == 1;
    })) << "the dropped file was not listed";
    EXPECT_EQ(choose_target_format(view, "html"), "html");
    ASSERT_TRUE(shows(R"(!document.querySelector('[data-testid="start"]').disabled)")) << "Start stayed disabled";
    run_in_page(view, R"(document.querySelector('[data-testid="start"]').click(); return null;)");

    const std::string row = R"(document.querySelector('[data-testid="job-row"]'))";
    ASSERT_TRUE(shows(row + " && " + row + ".dataset.state === 'done'", testing::kJobLimit))
        << run_in_page(view, "return " + row + "?.textContent;");
    EXPECT_EQ(run_in_page(view, "return " + row + R"(.querySelector('[data-testid="reveal-error"]');)"), nullptr)
        << "an error showed before the button was pressed";
    run_in_page(view, "[..." + row + R"(.querySelectorAll('button')]
        .find((b) => b.textContent.trim() === 'Show in folder').click(); return null;)");
    const std::string shown = row + R"(.querySelector('[data-testid="reveal-error"]'))";
    ASSERT_TRUE(shows(shown)) << "no error showed in " << run_in_page(view, "return " + row + ".textContent;");
    EXPECT_EQ(run_in_page(view, "return " + shown + ".textContent;"), kNoFileManager);
    // Visible, not only in the document.
    EXPECT_EQ(
        run_in_page(view, "const box = " + shown + ".getBoundingClientRect(); return box.width > 0 && box.height > 0;"),
        true);
}

TEST(ShowInFolder, WithoutAFileManagerThePageSaysWhy)
{
    ScratchDir empty;
    fs::create_directories(empty / "data");
    fs::create_directories(empty / "config");
    fs::create_directories(empty / "system-data");
    fs::create_directories(empty / "system-config");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ScopedEnv data("XDG_DATA_HOME", (empty / "data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (empty / "config").string());
    ScopedEnv system_data("XDG_DATA_DIRS", (empty / "system-data").string());
    ScopedEnv system_config("XDG_CONFIG_DIRS", (empty / "system-config").string());
    // The toolkit's settings schemas stay where they are.
    ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");

    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(3);
    auto result = run_child(
        {fs::read_symlink("/proc/self/exe"),
         {"--gtest_also_run_disabled_tests", "--gtest_filter=ShowInFolder.DISABLED_OnASystemWithoutAFileManager"}},
        options);
    EXPECT_EQ(result.end, ChildEnd::Exited);
    EXPECT_EQ(result.exit_code, 0) << result.stdout_bytes;
    EXPECT_NE(result.stdout_bytes.find("[  PASSED  ] 1 test"), std::string::npos) << result.stdout_bytes;
}

} // namespace
} // namespace ruvo::testing
