#pragma once
// The managed states the commands are handed: created once by the setup hook, in
// this order, before the first command can arrive, and kept for the whole run.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/intent.h"
#include "commands/events.h"
#include "jobs/queue.h"
#include "prefs.h"

namespace ruvo
{

struct AppState {
    std::shared_ptr<EventSink> events;
    std::shared_ptr<JobQueue> jobs;
    // Shared with the window shell, which stores intents before it shows the main window.
    std::shared_ptr<PendingIntent> intent = std::make_shared<PendingIntent>();
    Prefs prefs;
};

// Plugs every built engine into the job queue, and the model store's answer into
// its model check. The window shell and the test harness both come through here, so
// an engine bound here is the one both run.
void bind_engines(AppState& app);

// The setup hook's part: the job queue (one permit, events to every window), the
// pending intent, the preferences loaded from app.json, then the job limit they ask
// for, with the engines bound. Creates no folder and never fails.
std::shared_ptr<AppState> make_app_state(std::shared_ptr<EventSink> events);

// How long quitting waits for the jobs to clean up. A stop kills a job's programs at
// once, so only in-process work that is slow to notice the stop can use it up, and
// quitting must not hang on that.
inline constexpr std::chrono::milliseconds quit_wait{3000};

// The program is quitting: stops every job, waits at most quit_wait for their runners
// to return (their work folders and temporary outputs are then gone), and from then
// on no job event is sent, so the windows may go. False when a job was still busy.
bool shut_down_app(AppState& app);

} // namespace ruvo
