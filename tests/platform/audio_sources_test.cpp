// The sound server's sources, asked of a private PulseAudio server.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "platform/audio/sound_sources.h"
#include "support/error_text.h"
#include "support/private_sound_server.h"

namespace ruvo
{
namespace
{

// The server guard lives to the end of the test, so the listing and the default output query both
// ask the same server.
TEST(SoundSources, ListsTheMonitorOfTheDefaultOutput)
{
    testing::PrivateSoundServer server;
    const auto sources = list_sound_sources();
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const SoundSource& source) {
        return source.name == testing::PrivateSoundServer::kMonitor;
    });
    // An ASSERT and not an EXPECT: the lines below dereference the iterator, which is undefined at
    // end().
    ASSERT_NE(monitor, sources.end());
    EXPECT_TRUE(monitor->monitor);
    EXPECT_FALSE(monitor->description.empty());
    EXPECT_EQ(default_output_monitor(), testing::PrivateSoundServer::kMonitor);
}

TEST(SoundSources, WithoutAServerTheLibrarySaysWhy)
{
    testing::ScratchDir dir;
    // The socket path lies in a fresh folder where nothing was created, so connecting fails even
    // on a machine with a running sound server.
    testing::ScopedEnv nowhere("PULSE_SERVER", "unix:" + (dir / "none").string());
    const std::string listing = testing::error_text([] { list_sound_sources(); });
    EXPECT_FALSE(listing.empty());
    // Both queries must fail with the same text. The check before it keeps two empty texts from
    // passing as equal.
    EXPECT_EQ(testing::error_text([] { default_output_monitor(); }), listing);
}

} // namespace
} // namespace ruvo
