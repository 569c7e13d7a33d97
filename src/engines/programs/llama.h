#pragma once
// llama, the local language-model runner: one prompt in, the model's answer out. The
// prompt goes through a file in the job's work folder, never on the command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

inline constexpr std::chrono::seconds kLlamaTimeLimit{900};

// The chat format the assistant model was trained on. The answer follows the prompt's
// last line. "<|" inside either text becomes "< |", so that no text a document brings
// along can open or close a turn of the conversation.
std::string chatml_prompt(std::string_view system, std::string_view user);

// The thread count for a machine with that many logical processors: 2 to 8, and 4 when
// the count is unknown (0).
unsigned llm_threads_for(unsigned processors);
// The same for this machine.
unsigned llm_threads();

// "-m" model "-f" prompt_file "-n" n "-c" "8192" "-t" threads and the fixed sampling
// and output options: 19 arguments.
std::vector<std::string> llama_args(const std::filesystem::path& model, const std::filesystem::path& prompt_file,
                                    std::uint32_t n, unsigned threads);

// The answer in llama's standard output: valid UTF-8, cut at the first "<|im_end|>",
// without "[end of text]" and trimmed. Possibly empty.
std::string clean_llm_output(std::string_view stdout_bytes);

// Writes the prompt to "prompt.txt" in the work folder (replacing an earlier one) and
// runs llama on it for at most n tokens. Fails with EngineError::Io when the file cannot
// be written, the engine-missing text when llama is not installed, "The AI engine took
// longer than 15 minutes and was stopped", "The AI engine failed[: ...]" for a non-zero
// exit, or Cancelled (the program killed) on a stop request.
std::string run_llm(const std::filesystem::path& model, const std::filesystem::path& work_dir, std::string_view prompt,
                    std::uint32_t n, std::stop_token stop);
// The same with another time limit, for tests that cannot wait 15 minutes.
std::string run_llm(const std::filesystem::path& model, const std::filesystem::path& work_dir, std::string_view prompt,
                    std::uint32_t n, std::stop_token stop, std::chrono::seconds limit);

} // namespace ruvo
