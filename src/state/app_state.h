#pragma once
// The managed states the commands are handed: created once by the setup hook, in
// this order, before the first command can arrive, and kept for the whole run.

#include <memory>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "jobs/queue.h"
#include "state/intent.h"
#include "state/prefs.h"

namespace ruvo
{

struct AppState {
    std::shared_ptr<EventSink> events;
    std::shared_ptr<JobQueue> jobs;
    // Shared with the window shell, which stores intents before it shows the main window.
    std::shared_ptr<PendingIntent> intent = std::make_shared<PendingIntent>();
    Prefs prefs;
};

} // namespace ruvo
