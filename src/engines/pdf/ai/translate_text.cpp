/*
 * Translates a document chunk by chunk and joins the answers in source order. The text is read and
 * checked first, then the language, and only then is the session made, so a bad input is refused
 * before any model work. Each chunk is translated without sight of the others.
 */
#include "engines/pdf/ai/translate_text.h"

#include <cstdint>
#include <vector>

#include "engines/pdf/ai/chunk_text.h"
#include "engines/pdf/ai/languages.h"
#include "engines/pdf/ai/llm_session.h"
#include "engines/pdf/ai/prompts.h"
#include "engines/pdf/ai/source_text.h"
#include "engines/pdf/ai/text_checks.h"

namespace ruvo
{
namespace
{

// A translation is about as long as its source, so its chunks are smaller than a summary's.
constexpr std::size_t kChunkChars = 2500;
// The most tokens one chunk's answer may take.
constexpr std::uint32_t kChunkTokens = 2000;

} // namespace

std::string translate_text(const std::filesystem::path& input, std::string_view language, const ModelFileFn& model_file,
                           const ProgressFn& progress, std::stop_token stop)
{
    const std::string text = ai_source_text(input, stop);
    report_ai_progress(progress, 0.0);
    check_ai_text(text);
    refuse_unknown_language(language);
    const LlmSession session(model_file, progress, std::move(stop));

    const std::vector<std::string> chunks = chunk_text(text, kChunkChars);
    std::string translation;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        session.stop_if_cancelled();
        if (i > 0) translation += "\n\n";
        translation += session.ask(translation_prompt(language, chunks[i]), kChunkTokens);
        // Nothing follows the loop, so the last chunk reports 1, the full progress.
        session.report(static_cast<double>(i + 1) / static_cast<double>(chunks.size()));
    }
    return translation;
}

} // namespace ruvo
