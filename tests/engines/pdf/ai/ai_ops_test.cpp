// The summarize and translate operations as the PDF job runs them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/pdf/ai/llm_standin.h"
#include "engines/pdf/pdf_job.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::paragraphs;
using Lines = std::vector<std::string>;
using Paths = std::vector<std::filesystem::path>;

class AiOps : public testing::LlmStandIn
{
  protected:
    std::vector<std::filesystem::path> run(const std::filesystem::path& input, const nlohmann::json& options)
    {
        return run_pdf_job({input}, out.path(), options, {}, {}, {}, model_file);
    }

    testing::ScratchDir out;
};

TEST_F(AiOps, WriteTheSummaryAndTheTranslationUnderTheInputsName)
{
    // Two paragraphs of 500 characters go to the model whole: the one call is logged as "summary",
    // not "partial", and 900 is the "-n" of a detailed summary.
    const auto input = files.write("REPORT.TXT", paragraphs(2, 500));
    EXPECT_EQ(run(input, {{"op", "summarize"}, {"length", "detailed"}}), Paths{out / "REPORT (summary).md"});
    EXPECT_EQ(testing::read_file(out / "REPORT (summary).md"), "summary answer 1");
    EXPECT_EQ(calls(), Lines{"summary 900"});

    EXPECT_EQ(run(input, {{"op", "translate"}, {"to", "Ukrainian"}}), Paths{out / "REPORT (Ukrainian).txt"});
    EXPECT_EQ(testing::read_file(out / "REPORT (Ukrainian).txt"), "translate answer 2");
    // An existing output is never replaced.
    EXPECT_EQ(run(input, {{"op", "summarize"}}), Paths{out / "REPORT (summary) (1).md"});
    EXPECT_EQ(work_folders(), Lines{});
}

TEST_F(AiOps, AFailedRunLeavesNoOutput)
{
    fail_on_run(1);
    const auto input = files.write("notes.md", paragraphs(2, 500));
    EXPECT_EQ(error_text([&] { run(input, {{"op", "summarize"}}); }), "The AI engine failed: out of memory");
    // Only run 1 is set to fail, so this error comes from the options: the lower-case language
    // name is refused.
    EXPECT_EQ(error_text([&] {
                  run(input, {{"op", "translate"}, {"to", "german"}});
              }),
              "Invalid options: choose a language from the list");
    EXPECT_EQ(out.names(), Lines{});
    EXPECT_EQ(work_folders(), Lines{});
}

} // namespace
} // namespace ruvo
