// The real `llama` of the program folder, run through the one program runner with the
// application's command line, on the tiny planted-answer model.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/llama.h"
#include "engines/programs/program_folder_test.h"
#include "engines/programs/program_runner.h"
#include "support/error_text.h"
#include "support/llama_model.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::ScratchDir;

const std::string display_name = "The AI engine";

class LlamaProgram : public testing::ProgramFolderTest
{
  protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        if (IsSkipped()) return;
        model = testing::tiny_llama_model();
    }

    fs::path prompt_file(const std::string& text) const { return work.write("prompt.txt", text); }

    RunOutput run(const fs::path& model_file, const fs::path& prompt, unsigned tokens,
                  std::chrono::seconds limit = 900s, std::stop_token stop = {}) const
    {
        return run_with_limit(program_command("llama", llama_args(model_file, prompt, tokens, 4)), display_name, limit,
                              stop);
    }

    // Runs a prompt that never ends under `limit` while `stop` may be requested by `during`,
    // which is called once both processes of the run are seen. Answers the failure text,
    // and checks that the processes were there and are gone.
    std::string run_endless(
        std::chrono::seconds limit, std::stop_source stop, const std::function<void()>& during = [] {})
    {
        const fs::path prompt =
            prompt_file(chatml_prompt("Repeat.", "On and on ") + testing::tiny_llama_endless_marker);
        std::vector<pid_t> seen;
        std::jthread watcher([&](std::stop_token done) {
            while (!done.stop_requested() && seen.size() < 2) {
                seen = testing::processes_mentioning(prompt.string(), "node");
                std::this_thread::sleep_for(20ms);
            }
            if (seen.size() >= 2) during();
        });
        const std::string error = error_text([&] { run(model, prompt, 100000, limit, stop.get_token()); });
        watcher.request_stop();
        watcher.join();
        EXPECT_EQ(seen.size(), 2u) << "the launcher and its engine were not both seen running";
        // The group is killed when the run returns; a grandchild may take a moment to finish
        // dying from that kill, so the two seen are given it before anything is counted.
        for (const pid_t pid : seen)
            EXPECT_TRUE(testing::process_ends_soon(pid)) << pid;
        EXPECT_TRUE(testing::processes_mentioning(prompt.string(), "node").empty())
            << "a llama process outlived its run";
        return error;
    }

    ScratchDir work;
    fs::path model;
};

TEST_F(LlamaProgram, ChatPromptGivesThePlantedAnswerAndNothingElse)
{
    // Text beyond ASCII goes through the tokenizer's byte fallback.
    const std::string documents[] = {
        "Summarise: the meeting moved to Tuesday.",
        "Grüße aus Köln — 日本語のテキスト 🙂\r\n\ttabs and\nline feeds\n",
    };
    for (const std::string& document : documents) {
        const RunOutput output = run(model, prompt_file(chatml_prompt("You summarise.", document)), 350);
        EXPECT_EQ(output.exit_code, 0);
        EXPECT_EQ(output.stdout_bytes, std::string(testing::tiny_llama_answer) + " [end of text]\n") << document;
    }
}

TEST_F(LlamaProgram, TheTokenLimitEndsAnEndlessAnswer)
{
    const RunOutput output = run(model, prompt_file(std::string("Go") + testing::tiny_llama_endless_marker), 7);
    EXPECT_EQ(output.stdout_bytes, " again and again and again and again\n");
}

TEST_F(LlamaProgram, APromptLongerThanTheContextFails)
{
    // One token per ASCII character: well over 8192 tokens.
    const fs::path prompt = prompt_file(chatml_prompt("You summarise.", std::string(9000, 'x')));
    const std::string error = error_text([&] { run(model, prompt, 350); });
    EXPECT_TRUE(error.starts_with(display_name + " failed: ")) << error;
    EXPECT_NE(error.find("prompt is too long (90"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("tokens, max 8188)")) << error;
}

TEST_F(LlamaProgram, AModelThatCannotBeLoadedFailsNamingIt)
{
    const fs::path prompt = prompt_file(chatml_prompt("You summarise.", "text"));
    std::ifstream source(model, std::ios::binary);
    std::string head(4096, '\0');
    source.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::pair<fs::path, std::string> cases[] = {
        {work / "missing.gguf", "no such file"},
        {work.write("words.gguf", "these are not the weights you are looking for"), "not a GGUF model file"},
        // A GGUF header cut short: the add-on crashes on it rather than throwing.
        {work.write("cut.gguf", head), ""},
        {work.path(), "not a file"},
    };
    for (const auto& [file, reason] : cases) {
        const std::string error = error_text([&] { run(file, prompt, 350); });
        EXPECT_TRUE(error.starts_with(display_name + " failed: ")) << error;
        // Named by its file name: the folders it is kept in stay out of the message.
        EXPECT_NE(error.find("failed to load model '" + file.filename().string() + "'" +
                             (reason.empty() ? "" : ": " + reason)),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find(work.path().string()), std::string::npos) << error;
    }
}

TEST_F(LlamaProgram, AnUnreadablePromptFileFails)
{
    const std::string error = error_text([&] { run(model, work / "no-prompt.txt", 350); });
    EXPECT_TRUE(error.starts_with(display_name + " failed: ")) << error;
    EXPECT_NE(error.find("failed to read the prompt file 'no-prompt.txt'"), std::string::npos) << error;
}

TEST_F(LlamaProgram, UnknownOptionsAndMissingValuesAreUsageErrors)
{
    const fs::path prompt = prompt_file(chatml_prompt("s", "u"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-m", model.string(), "-f", prompt.string(), "--mlock"}, "unknown option --mlock"},
        {{"-m", model.string(), "-f", prompt.string(), "-n"}, "-n needs a value"},
        {{"-m", model.string(), "-f", prompt.string(), "--temp", "warm"}, "--temp needs a number"},
        {{"-f", prompt.string()}, "give the model with -m"},
    };
    for (const auto& [args, message] : cases) {
        const RunOutput output = run_with_limit(program_command("llama", args), display_name, 60s, {}, {2});
        EXPECT_EQ(output.exit_code, 2) << message;
        ASSERT_FALSE(output.stderr_lines.empty()) << message;
        EXPECT_NE(output.stderr_lines.front().find(message), std::string::npos) << output.stderr_lines.front();
        EXPECT_EQ(output.stdout_bytes, "");
    }
}

TEST_F(LlamaProgram, TheTimeLimitStopsAnEndlessRunAndLeavesNoProcess)
{
    // Long enough for the launcher and its engine to start on a busy machine, where both
    // must be seen running before the limit ends them.
    EXPECT_EQ(run_endless(15s, {}), time_limit_message(display_name, 15s));
}

TEST_F(LlamaProgram, AStopRequestCancelsTheRunAndLeavesNoProcess)
{
    std::stop_source stop;
    EXPECT_EQ(run_endless(60s, stop,
                          [&] {
                              std::this_thread::sleep_for(500ms);
                              stop.request_stop();
                          }),
              "Cancelled");
}

TEST_F(LlamaProgram, TheEngineEndsWhenTheLauncherAloneIsKilled)
{
    const fs::path prompt = prompt_file(std::string("Go") + testing::tiny_llama_endless_marker);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    const pid_t launcher =
        spawn_child(program_command("llama", llama_args(model, prompt, 100000, 4)), -1, null_fd, null_fd);
    ::close(null_fd);
    std::vector<pid_t> seen;
    for (int i = 0; i < 500 && seen.size() < 2; ++i) {
        std::this_thread::sleep_for(20ms);
        seen = testing::processes_mentioning(prompt.string(), "node");
    }
    ASSERT_EQ(seen.size(), 2u);
    std::this_thread::sleep_for(500ms); // into the answer, past the model's loading
    ::kill(launcher, SIGKILL);
    reap_child(launcher);
    for (const pid_t pid : seen)
        EXPECT_TRUE(testing::process_ends_soon(pid)) << pid;
    ::killpg(launcher, SIGKILL);
}

} // namespace
} // namespace ruvo
