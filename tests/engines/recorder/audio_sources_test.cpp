#include "engines/recorder/audio_sources.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

const std::vector<SoundSource> kSources{
    {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo", true},
    {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo", false},
    {"alsa_input.usb-Logi_Webcam-02.mono-fallback", "Webcam", false},
    {"alsa_input.usb-Logi_Webcam-03.mono-fallback", "Webcam", false},
    {"bluez_input.00_1B_66", "", false},
};

TEST(AudioSources, MicrophonesAreListedByTheirDescriptionsEachNameOnce)
{
    EXPECT_EQ(microphone_labels(kSources),
              (std::vector<std::string>{"Monitor of Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo",
                                        "Webcam", "Webcam (2)", "bluez_input.00_1B_66"}));
    EXPECT_TRUE(microphone_labels({}).empty());
}

TEST(AudioSources, ANameShownLeadsBackToItsSource)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Built-in Audio Analog Stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
        {"Webcam", "alsa_input.usb-Logi_Webcam-02.mono-fallback"},
        {"Webcam (2)", "alsa_input.usb-Logi_Webcam-03.mono-fallback"},
        {"bluez_input.00_1B_66", "bluez_input.00_1B_66"},
        // A source's own name, as earlier listings gave it, still opens it.
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
        // Anything else is looked for as it is, and found missing there.
        {"USB Headset", "USB Headset"},
    };
    for (const auto& [label, name] : cases)
        EXPECT_EQ(microphone_source_name(kSources, label), name) << label;
}

TEST(AudioSources, ADescriptionThatIsAnotherSourcesNameKeepsItsOwnSource)
{
    // Every label picks the source it was listed for, even when it reads like another's name.
    const std::vector<SoundSource> sources{{"mic_a", "mic_b", false}, {"mic_b", "", false}};
    EXPECT_EQ(microphone_labels(sources), (std::vector<std::string>{"mic_b", "mic_b (2)"}));
    EXPECT_EQ(microphone_source_name(sources, "mic_b"), "mic_a");
    EXPECT_EQ(microphone_source_name(sources, "mic_b (2)"), "mic_b");
}

} // namespace
} // namespace ruvo
