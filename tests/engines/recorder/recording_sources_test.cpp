/*
 * Checks what a user is offered to record: window titles, microphones and the JSON reply that
 * carries them. Titles and the reply are tested on values made here, while the microphone tests
 * ask a sound server, either a private one or one that does not exist. The two missing services
 * differ: no sound server gives an empty list, no desktop gives an error.
 */
#include "engines/recorder/recording_sources.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/audio/sound_sources.h"
#include "support/error_text.h"
#include "support/private_sound_server.h"

namespace ruvo
{
namespace
{

TEST(RecordingSources, WindowTitlesAreSortedByTheirBytesEachOnce)
{
    const auto windows = [](std::vector<std::string> titles) {
        std::vector<DesktopWindow> list;
        for (auto& title : titles)
            list.push_back({.title = std::move(title)});
        return list;
    };
    // Byte order puts "N" (0x4E) before "n" (0x6E), and the repeated title appears once.
    EXPECT_EQ(recordable_window_titles(windows({"notes", "Notes", "Notes"})),
              (std::vector<std::string>{"Notes", "notes"}));
    // The accented capital starts with byte 0xC3, above all of ASCII, so it sorts last. Its
    // literal is split because the "d" that follows would be read as one more hex digit.
    EXPECT_EQ(recordable_window_titles(windows({"\xc3\x89"
                                                "diteur",
                                                "Zoo", "apple"})),
              (std::vector<std::string>{"Zoo", "apple",
                                        "\xc3\x89"
                                        "diteur"}));
    EXPECT_TRUE(recordable_window_titles({}).empty());
}

TEST(RecordingSources, TheReplyKeepsItsFieldOrder)
{
    RecordingSources sources{true, std::nullopt, {"mic"}, {"Notes"}, {"Webcam"}};
    // A missing reason is written as null, so the key stays in the reply.
    EXPECT_EQ(recording_sources_json(sources).dump(),
              R"({"supported":true,"reason":null,"microphones":["mic"],"windows":["Notes"],"cameras":["Webcam"]})");
}

TEST(RecordingSources, MicrophonesAreTheServersSourcesByTheirDescriptionsMonitorsIncluded)
{
    // The private server must be running before both listings, which are then compared position by
    // position.
    testing::PrivateSoundServer server;
    const auto names = microphone_names();
    const auto sources = list_sound_sources();
    ASSERT_EQ(names.size(), sources.size());
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const SoundSource& source) {
        return source.name == testing::PrivateSoundServer::kMonitor;
    });
    ASSERT_NE(monitor, sources.end());
    ASSERT_FALSE(monitor->description.empty());
    const auto& shown = names[static_cast<std::size_t>(monitor - sources.begin())];
    EXPECT_EQ(shown, monitor->description);
    // The monitor is listed by its description, so its internal name must not appear.
    EXPECT_EQ(std::find(names.begin(), names.end(), testing::PrivateSoundServer::kMonitor), names.end());
}

TEST(RecordingSources, WithoutASoundServerThereAreNoMicrophones)
{
    testing::ScratchDir dir;
    // The address names a socket that is not there, so no sound server of the machine can answer
    // instead.
    testing::ScopedEnv nowhere("PULSE_SERVER", "unix:" + (dir / "none").string());
    EXPECT_TRUE(microphone_names().empty());
}

TEST(RecordingSources, WithoutADesktopTheLocalListingFails)
{
    testing::ScopedEnv no_display("DISPLAY", "");
    EXPECT_FALSE(testing::error_text([] { list_local_recording_sources(); }).empty());
}

} // namespace
} // namespace ruvo
