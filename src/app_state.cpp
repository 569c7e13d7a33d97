#include "app_state.h"

namespace ruvo
{

nlohmann::ordered_json intent_json(const Intent& intent)
{
    nlohmann::ordered_json out;
    out["route"] = intent.route;
    out["edit"] = intent.edit ? nlohmann::ordered_json(*intent.edit) : nullptr;
    return out;
}

void PendingIntent::put(Intent intent)
{
    std::lock_guard lock(mutex_);
    intent_ = std::move(intent);
}

std::optional<Intent> PendingIntent::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(intent_, std::nullopt);
}

std::shared_ptr<AppState> make_app_state(std::shared_ptr<EventSink> events)
{
    auto app = std::make_shared<AppState>();
    app->events = events;
    app->jobs = JobQueue::create(std::move(events));
    app->prefs.set(load_app_prefs());
    apply_parallel_jobs(app->prefs, *app->jobs);
    return app;
}

} // namespace ruvo
