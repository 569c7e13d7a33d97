#pragma once
// The program put together in the test's process the way its entry does it: the
// embedded interface, the main window's entry, the program's states and command
// dispatcher, and the real setup step that shows the main window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "commands/dispatcher.h"
#include "config/embedded.h"
#include "shell/shell_support.h"
#include "state/app_state.h"

namespace ruvo::testing
{

struct ProgramShell {
    // Started, with its main window shown; conversion programs are looked up in
    // `programs` first, as RUVO_BIN_DIR asks. The main window shows `page`, the
    // program's own embedded page unless the test asks for another edition's.
    explicit ProgramShell(const std::filesystem::path& programs, AssetTable page = embedded_page_assets());
    // Waits for the queued jobs to end before the shell goes.
    ~ProgramShell();

    TestHome home;
    ScopedEnv bin_dir;
    SetupStates states;
    std::shared_ptr<Dispatcher> dispatcher;
    std::unique_ptr<Shell> shell;

    GtkWindow* main_window() const;
    WebKitWebView* main_view() const;

    // A command called the way the page calls it, the loop turning until it answers.
    Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const;
    // Writes capture.json, which the capture reads afresh for every capture.
    void write_capture_settings(const nlohmann::json& settings) const;
};

// The clipboard as xclip reads it, as another program would paste it; the loop turns
// meanwhile, since this process is the one that answers for the clipboard.
std::string paste_clipboard(const std::vector<std::string>& target = {});

} // namespace ruvo::testing
