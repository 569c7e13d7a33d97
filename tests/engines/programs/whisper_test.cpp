/*
 * Pins down the helpers around the whisper command line without starting a program: how many
 * threads to ask for, the exact order of the arguments, and how a line of output becomes a
 * fraction.
 */
#include "engines/programs/whisper.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(WhisperArgs, ThreadsFollowTheProcessorsUpToEight)
{
    EXPECT_EQ(whisper_threads_for(16), 8U);
    EXPECT_EQ(whisper_threads_for(8), 8U);
    EXPECT_EQ(whisper_threads_for(2), 2U);
    EXPECT_EQ(whisper_threads_for(1), 1U);
    // Zero is what the standard library reports when it cannot tell the number of processors.
    EXPECT_EQ(whisper_threads_for(0), 4U) << "unknown";
}

TEST(WhisperArgs, LanguageAndTranslationGoAsAsked)
{
    EXPECT_EQ(whisper_args("/m/ggml-base.bin", "/w/speech.wav", "/w/subs", "auto", false, 8),
              (std::vector<std::string>{"-m", "/m/ggml-base.bin", "-f", "/w/speech.wav", "-osrt", "-of", "/w/subs",
                                        "-l", "auto", "-t", "8", "-pp", "-ml", "60", "-sow"}));
    const auto translated = whisper_args("/m/ggml-small.bin", "/w/speech.wav", "/w/subs", "am", true, 2);
    // Index 8 is the value after "-l" and index 10 the value after "-t"; translating only adds
    // "-tr" at the end, so these places do not move.
    EXPECT_EQ(translated.at(8), "am");
    EXPECT_EQ(translated.at(10), "2");
    EXPECT_EQ(translated.back(), "-tr");
}

TEST(WhisperArgs, ProgressLinesReadAsFractions)
{
    // Values are clamped to 0 through 1, so 250 gives 1 and -3 gives 0. The first figure on a line
    // counts, the percent sign is optional, and a line without a number gives nothing.
    const struct {
        const char* line;
        std::optional<float> fraction;
    } cases[] = {
        {"whisper_print_progress_callback: progress =  40%", 0.4F},
        {"progress = 100%", 1.0F},
        {"progress = 250 %%", 1.0F},
        {"progress = -3%", 0.0F},
        {"progress = 7.5", 0.075F},
        {"progress = 10% progress = 20%", 0.1F},
        {"progress = done", std::nullopt},
        {"progress =", std::nullopt},
        {"whisper_init_from_file: loading model", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<float> got = whisper_progress_of_line(c.line);
        ASSERT_EQ(got.has_value(), c.fraction.has_value()) << c.line;
        if (got) EXPECT_FLOAT_EQ(*got, *c.fraction) << c.line;
    }
}

} // namespace
} // namespace ruvo
