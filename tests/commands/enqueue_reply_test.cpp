// The reply to enqueue_jobs reaches the client before any event of the jobs it names:
// a client that drops events of ids it does not know yet would otherwise wait forever.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/program_commands.h"
#include "app/setup.h"
#include "commands/dispatcher.h"
#include "core/error.h"
#include "platform/fake_home.h"
#include "support/recorded_events.h"

namespace ruvo
{
namespace
{

using ::testing::ElementsAre;

// Every job event as "{id} {state}" ("{id} progress" for progress).
std::string status_line(std::string_view event, const nlohmann::ordered_json& payload)
{
    return payload.at("id").get<std::string>() +
           (event == "job://status" ? " " + payload.at("status").at("state").get<std::string>() : " progress");
}

TEST(EnqueueJobsReply, GoesOutBeforeAnyEventOfItsJobsEvenWhenTheyHaveAlreadyEnded)
{
    testing::FakeHome home;
    const auto input = home.dir().write("in/a.txt", "a").string();
    auto events = std::make_shared<testing::RecordedEvents>(status_line);
    Dispatcher dispatcher{make_app_state(events), program_commands()};
    JobQueue& jobs = *dispatcher.app().jobs;
    jobs.set_engine(JobKind::Compress,
                    JobEngine{[](const nlohmann::json&) { return JobPlan{}; },
                              [](JobContext&) -> JobOutputs { throw EngineError::message("fails at once"); }});

    nlohmann::json ids;
    std::vector<std::string> sent_before_the_reply_was_out;
    const nlohmann::json args{{"tool", "compress"},
                              {"inputs", {input, input}},
                              {"options", nlohmann::json::object()},
                              {"outputDir", home.path().string()}};
    ASSERT_TRUE(dispatcher.invoke("enqueue_jobs", args, [&](Reply reply) {
        ASSERT_TRUE(reply.ok) << reply.json;
        ids = nlohmann::json::parse(reply.json);
        // The transport is still sending this reply while both jobs run and fail.
        jobs.wait_until_idle();
        sent_before_the_reply_was_out = events->lines();
    }));

    EXPECT_THAT(sent_before_the_reply_was_out, ElementsAre());
    ASSERT_EQ(ids.size(), 2U);
    const std::string first = ids[0], second = ids[1];
    // The jobs may run side by side; each one's events keep their order.
    const auto of = [&](const std::string& id) {
        std::vector<std::string> states;
        for (const auto& line : events->lines())
            if (line.starts_with(id + " ")) states.push_back(line.substr(id.size() + 1));
        return states;
    };
    EXPECT_THAT(of(first), ElementsAre("running", "failed"));
    EXPECT_THAT(of(second), ElementsAre("running", "failed"));
    // Held no longer: the next job's events flow as they happen.
    const auto later =
        jobs.enqueue_jobs(JobKind::Compress, {input}, nlohmann::json::object(), home.path().string(), {});
    jobs.wait_until_idle();
    EXPECT_EQ(events->lines().back(), later.at(0) + " failed");
}

} // namespace
} // namespace ruvo
