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

void bind_engines(AppState& app)
{
    // One line per engine as each lands, e.g.
    //   app.jobs->set_engine(JobKind::Docs, docs_job_engine());
    // and, with the model store:
    //   app.jobs->set_model_check([](ModelId id) { return installed_model_path(id).has_value(); });
    // Until then every kind is refused with "the {kind} tool is not available in this build yet".
    static_cast<void>(app);
}

std::shared_ptr<AppState> make_app_state(std::shared_ptr<EventSink> events)
{
    auto app = std::make_shared<AppState>();
    app->events = events;
    app->jobs = JobQueue::create(std::move(events));
    bind_engines(*app);
    app->prefs.set(load_app_prefs());
    apply_parallel_jobs(app->prefs, *app->jobs);
    return app;
}

}  // namespace ruvo
