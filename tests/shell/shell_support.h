#pragma once
// Helpers for tests that run real windows: a shell on the stand-in page, the main
// loop turned until something happens, scripts run in a window's page and the
// dialogs the shell opens.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
AssetTable fixture_page_assets();
}

namespace ruvo::testing
{

// Turns the main loop until `done` answers true; false when the time ran out.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = testing::kEventLimit);
void spin_for(std::chrono::milliseconds duration);

// Runs an async function body in the page (it may `await`) and answers its result as
// JSON, or {"error": text} when it threw.
nlohmann::json run_in_page(WebKitWebView* view, const std::string& body);

// Chooses `format` in the document screen's target list as a user would; answers the
// value the list holds afterwards.
std::string choose_target_format(WebKitWebView* view, const std::string& format);

// The last visible top-level window of that GTK type (a dialog the shell opened), or null.
GtkWindow* find_dialog(GType type);

// Where a point of a window's page (CSS pixels from its top-left corner) is on the screen.
std::pair<int, int> page_point_on_screen(WebKitWebView* view, int x, int y);

// Answers the file dialog the page asked for with `path`, as a user who picked it and
// pressed the dialog's accept button.
void pick_in_dialog(GtkFileChooserAction expected, const std::filesystem::path& path);

// A window entry for the stand-in page.
WindowEntry test_window(const std::string& label, const std::string& page = "index.html", bool visible = true);

// A fresh home for one test: HOME and the XDG data, config and cache folders point
// into it while it lives.
struct TestHome : ScratchDir {
    TestHome();

    ScopedEnv env_home, env_data, env_config, env_cache;
};

// A started shell over the stand-in page with its own home and data folders.
struct TestShell {
    explicit TestShell(AssetTable assets = fixture_page_assets(), std::vector<WindowEntry> windows = {});
    ~TestShell();

    TestHome home;
    std::unique_ptr<Shell> shell;
    std::vector<std::string> invoked; // commands that reached the program's handler

    WebKitWebView* view(const std::string& label) const;
    // Creates the window and waits until its page reported ready.
    WebKitWebView* open(const WindowEntry& entry);
    bool wait_ready(const std::string& label);
};

} // namespace ruvo::testing
