/*
 * Runs the program through run() with its usual hooks plus one step that hands a job request to
 * the dispatcher. The answer goes to stderr; the return value is run's own.
 */
#include "shell/program_process.h"

#include <cstdio>
#include <memory>

#include "app/run.h"
#include "config/embedded.h"

namespace ruvo::testing
{

int run_program_with_job(const char* self, const std::string& request)
{
    std::shared_ptr<Dispatcher> dispatcher;
    AppHooks hooks = program_hooks(dispatcher);
    // The capture copies the earlier hook before the assignment replaces it, so that hook still
    // runs first; dispatcher is held by reference and read when the hook runs.
    hooks.create_states_after_intent = [after = hooks.create_states_after_intent, &dispatcher,
                                        request](Shell& shell, SetupStates& states) {
        if (after) after(shell, states);
        const bool taken =
            dispatcher && dispatcher->invoke("enqueue_jobs", nlohmann::json::parse(request), [](Reply answer) {
                std::fprintf(stderr, "enqueue_jobs: %s\n",
                             answer.ok ? answer.json.c_str() : answer.error_text().c_str());
            });
        if (!taken) std::fputs("enqueue_jobs was not taken\n", stderr);
    };
    char* argv[] = {const_cast<char*>(self), nullptr};
    return run(1, argv, embedded_page_assets(), embedded_icons(), std::move(hooks));
}

} // namespace ruvo::testing
