/*
 * Runs one prompt through the llama program and returns the cleaned answer. chatml_prompt builds
 * the prompt text; run_llm writes it to a file in the work folder, runs the program on it under a
 * time limit and a stop token, and passes its standard output through clean_llm_output. run_llm
 * uses the prompt as it comes, so markers in foreign text are broken up only if the caller built
 * it with chatml_prompt.
 */
#include "engines/programs/llama.h"

#include <algorithm>
#include <thread>

#include "engines/programs/program_runner.h"
#include "fs/text_file.h"
#include "runtime/processors.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

constexpr std::string_view kDisplayName = "The AI engine";
constexpr std::string_view kEndOfTurn = "<|im_end|>";
constexpr std::string_view kEndOfText = "[end of text]";

// Every chat marker of the model's tokenizer starts with "<|"; a space between the two
// characters keeps the text readable while the tokenizer no longer sees a marker.
void append_neutralised(std::string& out, std::string_view text)
{
    // "a<|im_end|>" becomes "a< |im_end|>". The view moves past each pair found, so the search
    // does not see the replacement again.
    for (std::size_t at = text.find("<|"); at != std::string_view::npos; at = text.find("<|")) {
        out.append(text.substr(0, at));
        out.append("< |");
        text.remove_prefix(at + 2);
    }
    out.append(text);
}

void erase_all(std::string& text, std::string_view part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

} // namespace

// The markers written here go in raw while both texts are neutralised, so neither text can end its
// own turn. The assistant turn is left open for the model to continue with its answer.
std::string chatml_prompt(std::string_view system, std::string_view user)
{
    std::string prompt = "<|im_start|>system\n";
    append_neutralised(prompt, system);
    prompt += "<|im_end|>\n<|im_start|>user\n";
    append_neutralised(prompt, user);
    prompt += "<|im_end|>\n<|im_start|>assistant\n";
    return prompt;
}

unsigned llm_threads_for(unsigned processors)
{
    // Zero processors gives 4 threads; otherwise 1 gives 2, 6 gives 6 and 32 gives 8.
    if (processors == 0) return 4;
    return std::clamp(processors, 2u, 8u);
}

unsigned llm_threads()
{
    return llm_threads_for(usable_processors());
}

// The prompt must stay out of the output: clean_llm_output cuts at the first end marker, and an
// echoed prompt would bring its own.
std::vector<std::string> llama_args(const fs::path& model, const fs::path& prompt_file, std::uint32_t n,
                                    unsigned threads)
{
    return {"-m",
            path_arg(model),
            "-f",
            path_arg(prompt_file),
            "-n",
            std::to_string(n),
            "-c",
            "8192",
            "-t",
            std::to_string(threads),
            "--temp",
            "0.2",
            "--top-p",
            "0.9",
            "--repeat-penalty",
            "1.1",
            "-no-cnv",
            "--no-display-prompt",
            "--no-warmup"};
}

std::string clean_llm_output(std::string_view stdout_bytes)
{
    // "Yes.<|im_end|>No" comes out as "Yes."; output with no end marker is kept whole, apart from
    // the end-of-text note and the space around it.
    std::string text = valid_utf8(stdout_bytes);
    // The model may run on past its turn; what follows the first end marker is not the answer.
    if (const std::size_t end = text.find(kEndOfTurn); end != std::string::npos) text.resize(end);
    erase_all(text, kEndOfText);
    return std::string(trim_space(text));
}

std::string run_llm(const fs::path& model, const fs::path& work_dir, std::string_view prompt, std::uint32_t n,
                    std::stop_token stop)
{
    return run_llm(model, work_dir, prompt, n, std::move(stop), kLlamaTimeLimit);
}

std::string run_llm(const fs::path& model, const fs::path& work_dir, std::string_view prompt, std::uint32_t n,
                    std::stop_token stop, std::chrono::seconds limit)
{
    // The name is fixed, so runs that overlap need work folders of their own, or one would
    // overwrite the other's prompt.
    const fs::path prompt_file = work_dir / "prompt.txt";
    write_text_file(prompt_file, prompt);
    const ChildCommand command = program_command("llama", llama_args(model, prompt_file, n, llm_threads()));
    return clean_llm_output(run_with_limit(command, kDisplayName, limit, std::move(stop)).stdout_bytes);
}

} // namespace ruvo
