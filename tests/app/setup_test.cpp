/*
 * Checks that a new application state takes its job limit from the preferences stored in the home
 * folder, and that a pending intent is a single slot.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include "platform/fake_home.h"

namespace ruvo
{
namespace
{

TEST(AppState, StartsTheQueueWithTheLimitTheStoredPreferencesAskFor)
{
    testing::FakeHome home;
    home.dir().write(".config/com.ruvotools.docs/app.json", R"({"parallelJobs":3})");
    const auto app = make_app_state(nullptr);
    // The stored file names parallelJobs alone, so the true here is the default of the key it
    // leaves out.
    EXPECT_EQ(app->prefs.get(), (AppPrefs{3, true}));
    EXPECT_EQ(app->jobs->parallel_limit(), 3U);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".local")); // setup makes no folder
}

TEST(PendingIntent, HoldsTheLatestIntentUntilItIsTaken)
{
    PendingIntent pending;
    EXPECT_FALSE(pending.take());
    pending.put({"/screenshot", "/pictures/a.png"});
    pending.put({"/settings", std::nullopt});
    const auto taken = pending.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(intent_json(*taken).dump(), R"({"route":"/settings","edit":null})");
    EXPECT_FALSE(pending.take());
}

} // namespace
} // namespace ruvo
