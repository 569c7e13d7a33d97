#pragma once
// The managed states the commands are handed: created once by the setup hook, in
// this order, before the first command can arrive, and kept for the whole run.

#include <filesystem>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/capture_mode.h"
#include "core/events.h"
#include "jobs/queue.h"
#include "platform/x11/global_shortcuts.h"
#include "state/intent.h"
#include "state/prefs.h"

namespace ruvo
{

// Starts a capture of that mode: from the main window (its button) or not (a global
// shortcut). Throws EngineError when it cannot.
using CaptureFlowFn = std::function<void(CaptureMode mode, bool from_main_window)>;

// The program's own state adds the engines that work on the screen, which live above
// this layer (commands/program_state.h).
struct AppState {
    virtual ~AppState() = default;

    std::shared_ptr<EventSink> events;
    std::shared_ptr<JobQueue> jobs;
    // Shared with the window shell, which stores intents before it shows the main window.
    std::shared_ptr<PendingIntent> intent = std::make_shared<PendingIntent>();
    Prefs prefs;
    // The desktop's global shortcuts: connected by the program at start-up, otherwise
    // (tests, the harness) one that registers nothing.
    std::shared_ptr<GlobalShortcuts> shortcuts = GlobalShortcuts::unavailable();
    // The capture a shortcut's press starts; bound once at start-up, before the
    // shortcuts are registered.
    CaptureFlowFn capture_flow;
    // Lets the windows' pages load the file through the asset protocol; none without
    // the window shell (tests, the harness).
    std::function<void(const std::filesystem::path&)> allow_asset;
};

} // namespace ruvo
