#include "core/events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ruvo
{
namespace
{

using ::testing::ElementsAre;

TEST(EventGate, HoldsEventsUntilOpenedThenSendsThemInOrderAndLetsLaterOnesThrough)
{
    std::vector<std::string> sent;
    EventGate gate([&](std::string_view event, const nlohmann::ordered_json& payload) {
        sent.push_back(std::string(event) + " " + payload.dump());
    });
    gate.emit("job://status", {{"state", "running"}});
    gate.emit("job://progress", 0.5);
    EXPECT_TRUE(sent.empty());

    gate.open();
    EXPECT_THAT(sent, ElementsAre("job://status {\"state\":\"running\"}", "job://progress 0.5"));
    gate.emit("job://status", {{"state", "failed"}});
    EXPECT_EQ(sent.back(), "job://status {\"state\":\"failed\"}");
}

// An event that comes while the held ones are being sent (here, from another thread
// that the sending of the first one waits for) still goes after all of them.
TEST(EventGate, AnEventThatComesWhileTheHeldOnesAreSentGoesAfterThem)
{
    std::vector<std::string> sent;
    EventGate* self = nullptr;
    EventGate gate([&](std::string_view event, const nlohmann::ordered_json&) {
        sent.emplace_back(event);
        if (event == "first") std::thread([&] { self->emit("late", nullptr); }).join();
    });
    self = &gate;
    gate.emit("first", nullptr);
    gate.emit("second", nullptr);
    gate.open();
    EXPECT_THAT(sent, ElementsAre("first", "second", "late"));
}

} // namespace
} // namespace ruvo
