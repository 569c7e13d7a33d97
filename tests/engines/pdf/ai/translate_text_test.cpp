#include "engines/pdf/ai/translate_text.h"

#include <gtest/gtest.h>

#include "engines/pdf/ai/llm_standin.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::paragraphs;
using Lines = std::vector<std::string>;

using TranslateText = testing::LlmStandIn;

TEST_F(TranslateText, TranslatesChunkByChunkAndJoinsTheTranslations)
{
    // Three paragraphs of 1200 characters: chunks of two and one.
    std::vector<double> progress;
    const std::string translation = translate_text(files.write("doc.txt", paragraphs(3, 1200)), "German", model_file,
                                                   [&](double p) { progress.push_back(p); }, {});
    EXPECT_EQ(translation, "translate answer 1\n\ntranslate answer 2");
    EXPECT_EQ(calls(), (Lines{"translate 2000", "translate 2000"}));
    // The reports are 0.05 at the start, 0.525 after the first chunk and 1.0 after the second. No
    // combining run follows, so the last chunk completes the work.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[1], 0.05 + 0.95 / 2, 1e-12);
    EXPECT_NEAR(progress[2], 1.0, 1e-12);
    const std::string prompt = testing::read_file(bin / "last_prompt");
    EXPECT_NE(prompt.find("into German."), std::string::npos);
    // The user turn opens directly with the third paragraph, so the second prompt carries nothing
    // over from the first chunk.
    EXPECT_NE(prompt.find("user\n" + std::string(1199, 'c') + ".<|im_end|>"), std::string::npos);
    EXPECT_EQ(work_folders(), Lines{});
}

TEST_F(TranslateText, TheTextThenTheLanguageThenTheModelAreChecked)
{
    const std::string no_text = "Unsupported or damaged file: there is (almost) no text to work with. A scanned PDF "
                                "needs Make searchable (OCR) first.";
    const std::string no_language = "Invalid options: choose a language from the list";
    const std::string no_model_text = "Invalid options: download the AI text model first (it is needed once)";
    struct Case {
        std::string text;
        const char* language;
        std::string refusal;
    };
    // Each row also fails the checks that come later, so the message shows which check ran first:
    // "too short" has 9 characters, an unlisted language and no model. Language names must match
    // exactly, including the capital letter.
    const Case cases[] = {
        {"too short", "french", no_text},
        {paragraphs(1, 100), "french", no_language},
        {paragraphs(1, 100), "", no_language},
        {paragraphs(1, 100), "French", no_model_text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text([&] { translate_text(files.write("doc.txt", c.text), c.language, no_model, {}, {}); }),
                  c.refusal)
            << c.language;
    }
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(work_folders(), Lines{});
}

TEST_F(TranslateText, AStopBetweenChunksCancels)
{
    std::stop_source stop;
    const auto input = files.write("doc.txt", paragraphs(3, 1200));
    EXPECT_EQ(error_text([&] {
                  translate_text(
                      input, "Swahili", model_file,
                      [&](double p) {
                          // First true at 0.525, after chunk one; the second chunk is then never
                          // sent to the model.
                          if (p > 0.05) stop.request_stop();
                      },
                      stop.get_token());
              }),
              "Cancelled");
    EXPECT_EQ(calls(), Lines{"translate 2000"});
    EXPECT_EQ(work_folders(), Lines{});
}

} // namespace
} // namespace ruvo
