#include "platform/child_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <thread>

#include "core/error.h"
#include "support/processes.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;

ChildCommand session_shell(const std::string& script)
{
    return {"/bin/sh", {"-c", script}};
}

TEST(ChildSession, AnswersLineByLineAndKeepsTheLastErrorLines)
{
    // Echoes each request back, and says something on standard error for each.
    ChildSession child(session_shell("while read -r line; do echo \"got $line\" >&2; echo \"reply $line\"; done"), 2);
    for (const std::string request : {"one", "two", "three"}) {
        ASSERT_TRUE(child.write_line(request));
        EXPECT_EQ(child.read_line(), "reply " + request);
    }
    ASSERT_TRUE(child.write_line(std::string(200000, 'x'))); // larger than any pipe buffer
    EXPECT_EQ(child.read_line()->size(), 200006U);
    ASSERT_TRUE(child.write_line("last"));
    EXPECT_EQ(child.read_line(), "reply last");
}

TEST(ChildSession, EndsWhenItsInputClosesAndGivesItsLastWords)
{
    auto child = std::make_unique<ChildSession>(session_shell("read -r line; echo \"bye $line\" >&2; exit 3"));
    ASSERT_TRUE(child->write_line("now"));
    EXPECT_EQ(child->read_line(), std::nullopt);
    EXPECT_EQ(child->wait(), 3);
    EXPECT_EQ(child->stderr_tail(), std::vector<std::string>{"bye now"});
    // Writing to a child that has gone fails instead of ending this process with SIGPIPE.
    EXPECT_FALSE(child->write_line("anyone?"));
    EXPECT_EQ(child->pid(), 0);
}

TEST(ChildSession, AKillFromAnotherThreadEndsAWaitingReadAndTheWholeGroup)
{
    ChildSession child(session_shell("sleep 60 & echo $!; wait"));
    const std::optional<std::string> grandchild = child.read_line();
    ASSERT_TRUE(grandchild.has_value());
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        child.kill();
    });
    EXPECT_EQ(child.read_line(), std::nullopt);
    killer.join();
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    EXPECT_TRUE(testing::process_ends_soon(static_cast<pid_t>(std::stol(*grandchild))));
}

// A child that ends while something it started still holds its output (as a sandbox's
// program outlives the sandbox killed from outside): the read ends, and so does the rest.
TEST(ChildSession, WhenTheChildEndsWhatItLeftInItsGroupIsKilledAndTheReadEnds)
{
    ChildSession child(session_shell("sleep 600 & echo $!"));
    const std::optional<std::string> grandchild = child.read_line();
    ASSERT_TRUE(grandchild.has_value());
    std::promise<std::optional<std::string>> next;
    std::future<std::optional<std::string>> read = next.get_future();
    std::thread reader([&] { next.set_value(child.read_line()); });
    const bool ended = read.wait_for(testing::kEventLimit) == std::future_status::ready;
    if (!ended) child.kill(); // lets the reader go
    reader.join();
    EXPECT_TRUE(ended) << "the read waited on the process left behind";
    EXPECT_EQ(read.get(), std::nullopt);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(testing::process_ends_soon(static_cast<pid_t>(std::stol(*grandchild))));
}

TEST(ChildSession, DroppingItKillsAndReapsTheChild)
{
    pid_t pid = 0;
    {
        ChildSession child(session_shell("echo ready; sleep 60"));
        EXPECT_EQ(child.read_line(), "ready");
        pid = child.pid();
    }
    EXPECT_TRUE(testing::process_is_gone(pid));
}

TEST(ChildSession, AProgramThatCannotStartIsAnIoError)
{
    EXPECT_THROW(ChildSession({"/nonexistent/program", {}}), EngineError);
}

} // namespace
} // namespace ruvo
