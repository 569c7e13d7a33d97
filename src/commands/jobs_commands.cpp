/*
 * Connects the page to the job queue held in the app state: the commands decode their arguments,
 * pass the work to it and answer at once, without waiting for a job to finish.
 */
#include <stdexcept>
#include <string>

#include "commands/command_areas.h"
#include "core/json_reasons.h"
#include "jobs/job.h"
#include "state/prefs.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json enqueue_jobs_command(CommandCall& call)
{
    const JobKind tool = call.args.job_kind("tool");
    const auto inputs = call.args.paths("inputs");
    const nlohmann::json& options = call.args.value("options");
    const auto output_dir = call.args.path("outputDir");
    const JobSettings settings = effective_prefs(call.app.prefs, tool);
    auto queued = call.app.jobs->enqueue_jobs_holding_events(tool, inputs, options, output_dir, settings);
    // The hold on the new jobs' events has to leave with the call. Dropped here, it would let
    // events out before the page has the reply with the ids they name.
    call.until_replied = std::move(queued.events_held);
    return queued.ids;
}

nlohmann::ordered_json cancel_job_command(CommandCall& call)
{
    // Two failures are told apart: 5 is a type mismatch, while the text "abc" gives: UUID parsing
    // failed: "abc", with the quotes that dump adds.
    const auto id = call.args.decode<std::string>("id", [](const nlohmann::json& value) {
        if (!value.is_string()) throw std::invalid_argument(type_mismatch(value, "a UUID string"));
        auto parsed = parse_job_id(value.get<std::string>());
        if (!parsed) throw std::invalid_argument("UUID parsing failed: " + value.dump());
        return *parsed;
    });
    return call.app.jobs->cancel_job(id);
}

nlohmann::ordered_json cancel_all_command(CommandCall& call)
{
    call.app.jobs->cancel_all();
    return nullptr;
}

nlohmann::ordered_json list_jobs_command(CommandCall& call)
{
    return call.app.jobs->list_jobs_json();
}

} // namespace

void add_jobs_commands(CommandTable& table)
{
    table.add_inline("enqueue_jobs", enqueue_jobs_command);
    table.add_inline("cancel_job", cancel_job_command);
    table.add_inline("cancel_all", cancel_all_command);
    table.add_inline("list_jobs", list_jobs_command);
}

} // namespace ruvo
