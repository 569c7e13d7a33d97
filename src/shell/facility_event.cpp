// Events between pages: a page registers the events it listens to, and sends events
// to every window or to one.

#include <cstdint>

#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;

void add_listener(const FacilityCall& call)
{
    auto event = call.text("event");
    if (!event) return call.fail_missing("event");
    // The counter belongs to the shell, so windows do not share ids. The page gets the id as its
    // answer and passes it back as "eventId" to stop listening.
    auto id = call.shell.next_listener_id++;
    call.caller.listeners.emplace(id, *event);
    call.ok(id);
}

void remove_listener(const FacilityCall& call)
{
    // Only the caller's own listeners are searched, so a page cannot remove another window's. An
    // absent, malformed or unknown id changes nothing and still succeeds.
    if (call.args.contains("eventId") && call.args["eventId"].is_number_unsigned()) {
        call.caller.listeners.erase(call.args["eventId"].get<std::uint64_t>());
    }
    call.ok(nullptr);
}

void emit(const FacilityCall& call, bool to_target)
{
    auto event = call.text("event");
    if (!event) return call.fail_missing("event");
    // An event sent without a payload carries null.
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    if (to_target) {
        auto target = call.text("target");
        // A missing target fails the call before anything is sent; it never widens to all windows.
        if (!target) return call.fail_missing("target");
        call.shell.self->emit_to(*target, *event, payload);
    } else {
        call.shell.self->emit(*event, payload);
    }
    call.ok(nullptr);
}

} // namespace

std::vector<FacilityRow> event_facility_rows()
{
    return {
        {"event|listen", add_listener},
        {"event|unlisten", remove_listener},
        {"event|emit", [](const FacilityCall& call) { emit(call, false); }},
        {"event|emit_to", [](const FacilityCall& call) { emit(call, true); }},
    };
}

} // namespace ruvo
