// The order in which a window hears of a job: the answer to enqueue_jobs that names the
// job comes before any event of it, even when the job fails before the answer is
// written. A page that drops events of ids it does not know yet must hear of every job.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/error.h"
#include "jobs/engine.h"
#include "jobs/queue.h"
#include "shell/program_shell.h"

namespace ruvo::testing
{
namespace
{

// Fails as soon as it runs: the narrowest window between a job's start and the
// answer that names it.
JobEngine failing_at_once()
{
    return JobEngine{[](const nlohmann::json&) { return JobPlan{}; },
                     [](JobContext&) -> JobOutputs { throw EngineError::message("fails at once"); }};
}

TEST(JobEvents, EveryEnqueueAnswerReachesThePageBeforeItsJobsEvents)
{
    ProgramShell program(RUVO_PROGRAMS_DIR);
    program.dispatcher->app().jobs->set_engine(JobKind::Pdf, failing_at_once());
    const auto input = program.home.write("in/a.pdf", "a");
    const auto out = program.home / "out";
    std::filesystem::create_directories(out);
    constexpr int enqueues = 300;

    const nlohmann::json args{
        {"tool", "pdf"}, {"inputs", {input.string()}}, {"outputDir", out.string()}, {"options", nullptr}};
    ASSERT_TRUE(spin_until(
        [&] { return run_in_page(program.main_view(), "return typeof window.__RUVO__ === 'object';") == true; }));
    const auto seen = run_in_page(program.main_view(), R"(
        const args = )" + args.dump() + R"(;
        const known = new Set();
        const ended = new Set();
        let early = 0;
        await new Promise((ready) => {
          window.__RUVO__.listen('job://status', (payload) => {
            if (!known.has(payload.id)) early += 1;
            else if (payload.status.state === 'failed') ended.add(payload.id);
          });
          // The listener is registered with the native side through a call of its own.
          window.__RUVO__.invoke('list_jobs').then(ready);
        });
        const answers = [];
        for (let k = 0; k < )" + std::to_string(enqueues) +
                                                           R"(; k += 1)
          answers.push(window.__RUVO__.invoke('enqueue_jobs', args).then((ids) => ids.forEach((id) => known.add(id))));
        await Promise.all(answers);
        const deadline = Date.now() + 60000;
        while (ended.size < known.size && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
        return {early, known: known.size, ended: ended.size};
    )");
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen.value("known", -1), enqueues) << seen;
    EXPECT_EQ(seen.value("early", -1), 0) << "events of jobs whose ids were not answered yet: " << seen;
    EXPECT_EQ(seen.value("ended", -1), enqueues) << seen;
}

} // namespace
} // namespace ruvo::testing
