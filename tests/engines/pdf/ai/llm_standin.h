#pragma once
// A stand-in llama in a private program folder. Each run appends one line to "calls":
// what it was asked ("summary", "partial i/n", "combine k" with k the parts it got,
// "translate") and its "-n"; keeps the last prompt in "last_prompt"; and answers with
// the text of "answer_{kind}" when the test wrote one, else "{kind} answer {run}",
// followed by an end marker and junk that cleaning removes. Work folders are made in
// a private temporary folder so that a test can see none is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/model_need.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

inline constexpr const char* kLlamaStandIn = R"SH(dir=$(dirname "$0")
prompt="$4"
n="$6"
cp "$prompt" "$dir/last_prompt"
if grep -q 'Combine these partial summaries' "$prompt"; then
  kind=combine; note=" $(grep -c '^Part [0-9]*:$' "$prompt")"
elif grep -q 'This is part' "$prompt"; then
  kind=partial; note=" $(sed -n 's/.*This is part \([0-9]*\) of \([0-9]*\).*/\1\/\2/p' "$prompt")"
elif grep -q 'professional translator' "$prompt"; then
  kind=translate; note=""
else
  kind=summary; note=""
fi
echo "$kind$note $n" >> "$dir/calls"
run=$(wc -l < "$dir/calls" | tr -d ' ')
if [ -f "$dir/fail_on_$run" ]; then echo "out of memory" >&2; exit 1; fi
if [ -f "$dir/answer_$kind" ]; then cat "$dir/answer_$kind"; else printf '%s answer %s' "$kind" "$run"; fi
printf '\n[end of text]<|im_end|>\n<|im_start|>user junk')SH";

class LlmStandIn : public ::testing::Test
{
  protected:
    void SetUp() override { write_script(bin / "llama", kLlamaStandIn); }

    // The lines of "calls", in order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        std::istringstream text(std::filesystem::exists(bin / "calls") ? read_file(bin / "calls") : "");
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    void answer(const std::string& kind, const std::string& text) const { bin.write("answer_" + kind, text); }
    void fail_on_run(int run) const { bin.write("fail_on_" + std::to_string(run), ""); }
    // The work folders in the temporary folder.
    std::vector<std::string> work_folders() const
    {
        std::vector<std::string> names = temp.names();
        std::erase_if(names, [](const std::string& name) { return !name.starts_with("ruvo-work-"); });
        return names;
    }

    ScratchDir bin;
    ScratchDir temp;
    ScratchDir files;
    ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().string()};
    ScopedEnv temp_dir{"TMPDIR", temp.path().string()};
    ModelFileFn model_file = [this](ModelId id) -> std::optional<std::filesystem::path> {
        if (id != ModelId::Assistant) return std::nullopt;
        return bin / "assistant.gguf";
    };
    ModelFileFn no_model = [](ModelId) -> std::optional<std::filesystem::path> { return std::nullopt; };
};

// `count` paragraphs of `length` characters, separated by blank lines.
inline std::string paragraphs(std::size_t count, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += "\n\n";
        text += std::string(length - 1, static_cast<char>('a' + i % 26)) + ".";
    }
    return text;
}

} // namespace ruvo::testing
