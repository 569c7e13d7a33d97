// The recorder's sources on a virtual display with a private sound server: the null
// sink's monitor among the microphones, and the test's windows by title.

#include <gtest/gtest.h>

#include <algorithm>

#include "engines/recorder/recording_sources.h"
#include "shell/shell_support.h"
#include "shell/window_manager.h"
#include "shell/x11_test_window.h"
#include "support/private_sound_server.h"

namespace ruvo::testing
{
namespace
{

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(RecorderSources, ListsTheSoundServersSourcesAndTheWindowsByTitle)
{
    // The window list is the window manager's.
    TestWindowManager window_manager;
    PrivateSoundServer server;
    TestX11Window notes({.title = "Ruvo sources Notes"});
    TestX11Window again({.title = "Ruvo sources Notes", .x = 300});
    TestX11Window lower({.title = "Ruvo sources notes", .x = 600});
    TestX11Window blank({.title = "   ", .x = 900});

    RecordingSources sources;
    ASSERT_TRUE(spin_until([&] {
        sources = list_local_recording_sources();
        return contains(sources.windows, "Ruvo sources notes");
    }));
    EXPECT_TRUE(sources.supported);
    // Sources are listed by their descriptions, as the sound settings show them.
    EXPECT_TRUE(std::any_of(sources.microphones.begin(), sources.microphones.end(), [](const std::string& name) {
        return name.starts_with("Monitor of ");
    })) << ::testing::PrintToString(sources.microphones);
    EXPECT_FALSE(contains(sources.microphones, PrivateSoundServer::kMonitor));
    std::vector<std::string> ours;
    std::copy_if(sources.windows.begin(), sources.windows.end(), std::back_inserter(ours),
                 [](const std::string& title) { return title.rfind("Ruvo sources", 0) == 0; });
    EXPECT_EQ(ours, (std::vector<std::string>{"Ruvo sources Notes", "Ruvo sources notes"}));
    EXPECT_FALSE(contains(sources.windows, "   "));
    EXPECT_TRUE(std::is_sorted(sources.windows.begin(), sources.windows.end()));
}

} // namespace
} // namespace ruvo::testing
