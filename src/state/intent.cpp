/*
 * Holds at most one intent between whoever asks for a screen and the interface that opens it.
 * Putting overwrites and taking empties, both under the same mutex, and take_intent turns the
 * taken intent into the JSON reply.
 */
#include "state/intent.h"

#include <utility>

namespace ruvo
{

void PendingIntent::put(Intent intent)
{
    std::lock_guard lock(mutex_);
    intent_ = std::move(intent);
}

std::optional<Intent> PendingIntent::take()
{
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so two callers cannot both receive the same
    // intent.
    return std::exchange(intent_, std::nullopt);
}

nlohmann::ordered_json intent_json(const Intent& intent)
{
    nlohmann::ordered_json json;
    json["route"] = intent.route;
    json["edit"] = intent.edit ? nlohmann::ordered_json(intent.edit->string()) : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json take_intent(PendingIntent& pending)
{
    auto intent = pending.take();
    if (!intent) return nullptr;
    return intent_json(*intent);
}

} // namespace ruvo
