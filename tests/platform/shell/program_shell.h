#pragma once
// The program put together in the test's process the way its entry does it: the
// embedded interface, the main window's entry, the program's states and command
// dispatcher, and the real setup step that shows the main window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "app/run.h"
#include "commands/dispatcher.h"
#include "platform/shell/shell_support.h"
#include "state/app_state.h"

namespace ruvo::testing
{

struct ProgramShell {
    // Started, with its main window shown; conversion programs are looked up in
    // `programs` first, as RUVO_BIN_DIR asks.
    explicit ProgramShell(const std::filesystem::path& programs);
    // Waits for the queued jobs to end before the shell goes.
    ~ProgramShell();

    TestHome home;
    ScopedEnv bin_dir;
    SetupStates states;
    std::shared_ptr<Dispatcher> dispatcher;
    std::unique_ptr<Shell> shell;

    GtkWindow* main_window() const;
    WebKitWebView* main_view() const;
};

} // namespace ruvo::testing
