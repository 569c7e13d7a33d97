#pragma once
// Making the application's state: the job queue with every engine bound, the
// preferences, and the orderly stop when the program quits.

#include <chrono>
#include <memory>

#include "app/job_engines/job_engines.h"
#include "commands/program_state.h"
#include "core/events.h"
#include "engines/capture/capture_desktop.h"
#include "engines/docs/docs_job.h"
#include "engines/pdf/ops/run.h"

namespace ruvo
{

// The document converter's PDF routes, done by the PDF engine.
PdfRoutes pdf_routes();

// Plugs every built engine into the job queue, and the model store's answer into
// its model check. The window shell and the test harness both come through here, so
// an engine bound here is the one both run.
void bind_engines(AppState& app);

// The setup hook's part: the job queue (one permit, events to every window), the
// pending intent, the preferences loaded from app.json, then the job limit they ask
// for, with the engines bound, the recorder and the capture flow a shortcut starts.
// Creates no folder and never fails.
std::shared_ptr<ProgramState> make_app_state(std::shared_ptr<EventSink> events);

// Gives the state a screen capture that shows itself through `desktop`, and makes it
// the capture a shortcut starts. Before the shortcuts are registered.
void bind_capture(ProgramState& app, std::shared_ptr<CaptureDesktop> desktop);

// How long quitting waits for the jobs to clean up. A stop kills a job's programs at
// once, so only in-process work that is slow to notice the stop can use it up, and
// quitting must not hang on that.
inline constexpr std::chrono::milliseconds quit_wait{3000};

// The program is quitting: ends a capture in progress (its work folder goes), stops
// every job, waits at most quit_wait for their runners to return (their work folders
// and temporary outputs are then gone), and from then on no job event is sent, so the
// windows may go. False when a job was still busy. `screen` is none where the state
// has no screen engines.
bool shut_down_app(AppState& app, const ScreenEngines* screen);

} // namespace ruvo
