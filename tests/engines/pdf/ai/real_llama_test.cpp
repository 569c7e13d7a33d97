// Summaries and translations with the real llama of the program folder on the tiny
// planted-answer model: every chat prompt is answered "Short answer.". The program
// folder the job sees holds a llama that notes each run and hands it to the real one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/docs/doc_test_tools.h"
#include "engines/pdf/ai/llm_standin.h"
#include "engines/pdf/pdf_job.h"
#include "engines/programs/llama.h"
#include "engines/programs/program_runner.h"
#include "support/error_text.h"
#include "support/llama_model.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::paragraphs;
using Paths = std::vector<fs::path>;

// Runs the job against the real program while counting its starts. Member order matters: the
// folders come before the environment settings that read their paths, and are destroyed after
// them.
class RealLlama : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const auto programs = testing::test_programs();
        // Skipping in SetUp also skips the test body, so no test runs without the real program.
        if (!programs) GTEST_SKIP() << "RUVO_TEST_PROGRAMS is not set (run through ctest)";
        // The exec replaces the shell with the real llama under the same process id, so stopping
        // the started process stops llama itself and not just a wrapper around it. The arguments
        // pass through unchanged.
        testing::write_script(bin / "llama", "echo run >> \"$(dirname \"$0\")/runs\"\nexec '" +
                                                 (*programs / "llama").string() + "' \"$@\"\n");
        model = testing::tiny_llama_model();
        // Only now: the first test of a process makes the model under the temporary folder.
        temp_dir = std::make_unique<testing::ScopedEnv>("TMPDIR", temp.path().string());
    }

    // Progress values are appended and never cleared, so a test that checks them should run one
    // job only.
    Paths run(const fs::path& input, const nlohmann::json& options, std::stop_token stop = {})
    {
        return run_pdf_job(
            {input}, out.path(), options, [this](double p) { progress.push_back(p); }, std::move(stop), {},
            [this](ModelId) -> std::optional<fs::path> { return model; });
    }
    // Reads the count from the file the wrapper script writes, which lets another thread poll it
    // while a job is running. Before the first start there is no file, and the count is 0.
    std::size_t runs() const
    {
        if (!fs::exists(bin / "runs")) return 0;
        const std::string text = testing::read_file(bin / "runs");
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    testing::ScratchDir bin;
    testing::ScratchDir temp;
    testing::ScratchDir files;
    testing::ScratchDir out;
    testing::ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().string()};
    // Held by pointer because it can be set only late in SetUp, once the model exists.
    std::unique_ptr<testing::ScopedEnv> temp_dir;
    fs::path model;
    std::vector<double> progress;
};

TEST_F(RealLlama, ALongDocumentIsSummarisedInThreePartsAndOneCombination)
{
    // With chunks of up to 6000 characters, five paragraphs take 5 * 1000 + 4 * 2 = 5008 and a
    // sixth would make 6010. So 13 paragraphs split into 5, 5 and 3: three partial runs and one to
    // combine them.
    const fs::path input = files.write("x.txt", paragraphs(13, 1000));
    EXPECT_EQ(run(input, {{"op", "summarize"}}), Paths{out / "x (summary).md"});
    EXPECT_EQ(testing::read_file(out / "x (summary).md"), testing::tiny_llama_answer);
    EXPECT_EQ(runs(), 4u);
    // The first 0.05 is reported before any run ends, and the four runs share the other 0.95
    // equally: 0.05, 0.2875, 0.525, 0.7625, 1.0.
    const std::vector<double> expected{0.05, 0.05 + 0.95 / 4, 0.05 + 0.95 * 2 / 4, 0.05 + 0.95 * 3 / 4, 1.0};
    // An assertion, not an expectation, because the loop below indexes both lists.
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-9) << i;
    EXPECT_TRUE(temp.names().empty()) << "the work folder outlived the job";
}

TEST_F(RealLlama, ATranslationIsWrittenUnderTheLanguagesName)
{
    const fs::path input = files.write("x.md", paragraphs(2, 300));
    EXPECT_EQ(run(input, {{"op", "translate"}, {"to", "French"}}), Paths{out / "x (French).txt"});
    EXPECT_EQ(testing::read_file(out / "x (French).txt"), testing::tiny_llama_answer);
    EXPECT_EQ(runs(), 1u);
}

TEST_F(RealLlama, ATooLongPromptAMissingModelAndTheTimeLimitGiveTheirTexts)
{
    // These calls go straight to run_llm, without a job to make a work folder, so the test makes
    // one.
    const fs::path work = temp / "work";
    fs::create_directories(work);
    const std::string too_long =
        error_text([&] { run_llm(model, work, chatml_prompt("s", std::string(9000, 'x')), 350, {}); });
    EXPECT_TRUE(too_long.starts_with("The AI engine failed: ")) << too_long;
    EXPECT_NE(too_long.find("prompt is too long ("), std::string::npos) << too_long;
    // The message gives the file name alone, although the call passes the full path.
    EXPECT_EQ(error_text([&] { run_llm(files / "missing.gguf", work, chatml_prompt("s", "u"), 350, {}); }),
              "The AI engine failed: error: failed to load model 'missing.gguf': no such file");
    // The planted model never stops after "~".
    EXPECT_EQ(error_text([&] { run_llm(model, work, "Go on~", 1000000, {}, 2s); }),
              time_limit_message("The AI engine", 2s));
    // Calls the job directly because run() always supplies a model.
    EXPECT_EQ(error_text([&] {
                  run_pdf_job({files.write("x.txt", paragraphs(2, 300))}, out.path(), {{"op", "summarize"}}, {}, {}, {},
                              [](ModelId) -> std::optional<fs::path> { return std::nullopt; });
              }),
              "Invalid options: download the AI text model first (it is needed once)");
}

TEST_F(RealLlama, CancellingASummaryStopsTheProgramAndLeavesNothing)
{
    // Many chunks, so that the job is still running when the stop comes.
    const fs::path input = files.write("x.txt", paragraphs(60, 5900));
    // Declared before the thread that uses it: the thread joins in its destructor, which therefore
    // runs while the stop source still exists.
    std::stop_source stop;
    std::jthread canceller([&] {
        // The job starts its runs one after another and each adds a line as it starts, so a count
        // of two means the stop comes after the work is well under way.
        while (runs() < 2)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    EXPECT_EQ(error_text([&] { run(input, {{"op", "summarize"}}, stop.get_token()); }), "Cancelled");
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(temp.names().empty()) << "the work folder outlived the job";
    // The prompt file lies in the job's work folder, under the temporary folder.
    for (int i = 0; i < 100 && !testing::processes_mentioning(temp.path().string()).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    // Looks once more after waiting up to 100 * 20 ms = 2 s, since a stopped process can take a
    // moment to disappear from the process list.
    EXPECT_EQ(testing::processes_mentioning(temp.path().string()), std::vector<pid_t>{});
}

} // namespace
} // namespace ruvo
