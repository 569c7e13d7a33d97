/*
 * Summarises a document by map and reduce. The source text is read and checked before the session
 * is made, then cut into chunks. One chunk goes straight to the final prompt. Several give a short
 * partial summary each, and these are merged in groups until they fit together, before a last
 * prompt writes the answer in the requested length.
 */
#include "engines/pdf/ai/summarize_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/pdf/ai/chunk_text.h"
#include "engines/pdf/ai/llm_session.h"
#include "engines/pdf/ai/prompts.h"
#include "engines/pdf/ai/source_text.h"
#include "engines/pdf/ai/text_checks.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kChunkChars = 6000;
// What the combined partial summaries may hold for one final prompt.
constexpr std::size_t kCombinedChars = 6000;
constexpr std::size_t kGroupSize = 8;
// Each pass divides the number of summaries by up to eight, so a document within the
// length limit needs three at most; a model that keeps answering at length cannot make
// the reduction go on for ever.
constexpr int kMaxCombinePasses = 4;

// Token limits for one chunk's summary and for one merged group.
constexpr std::uint32_t kPartialTokens = 350;
constexpr std::uint32_t kGroupTokens = 400;

std::uint32_t final_tokens(SummaryLength length)
{
    return length == SummaryLength::Short ? 400 : 900;
}

std::size_t joined_chars(const std::vector<std::string>& summaries)
{
    // Counts the blank line between neighbours too: three summaries have two gaps, so 4
    // characters.
    std::size_t chars = summaries.empty() ? 0 : 2 * (summaries.size() - 1);
    for (const std::string& summary : summaries)
        chars += decode_utf8(summary).size();
    return chars;
}

std::vector<std::string> combine_in_groups(const LlmSession& session, const std::vector<std::string>& summaries)
{
    std::vector<std::string> combined;
    // 20 summaries make groups of 8, 8 and 4, and so come back as 3, in document order.
    for (std::size_t start = 0; start < summaries.size(); start += kGroupSize) {
        const std::size_t end = std::min(start + kGroupSize, summaries.size());
        const std::vector<std::string> group(summaries.begin() + static_cast<std::ptrdiff_t>(start),
                                             summaries.begin() + static_cast<std::ptrdiff_t>(end));
        combined.push_back(session.ask(combine_prompt(group, SummaryLength::Short), kGroupTokens));
    }
    return combined;
}

} // namespace

std::string summarize_text(const std::filesystem::path& input, SummaryLength length, const ModelFileFn& model_file,
                           const ProgressFn& progress, std::stop_token stop)
{
    const std::string text = ai_source_text(input, stop);
    report_ai_progress(progress, 0.0);
    check_ai_text(text);
    const LlmSession session(model_file, progress, std::move(stop));

    const std::vector<std::string> chunks = chunk_text(text, kChunkChars);
    if (chunks.size() == 1)
        return session.ask(summary_prompt(chunks.front(), length, std::nullopt), final_tokens(length));

    const std::size_t n = chunks.size();
    std::vector<std::string> partials;
    for (std::size_t i = 0; i < n; ++i) {
        session.stop_if_cancelled();
        partials.push_back(
            session.ask(summary_prompt(chunks[i], SummaryLength::Short, ChunkPosition{i + 1, n}), kPartialTokens));
        // Dividing by n + 1 keeps a share for the combining: after the last of 4 chunks this is
        // 4/5, reported as 0.81.
        session.report(static_cast<double>(i + 1) / static_cast<double>(n + 1));
    }
    // Stops as soon as the summaries fit or one is left. If four passes are not enough, the final
    // prompt takes them as they are.
    for (int pass = 0; pass < kMaxCombinePasses && partials.size() > 1 && joined_chars(partials) > kCombinedChars;
         ++pass)
        partials = combine_in_groups(session, partials);
    return session.ask(combine_prompt(partials, length), final_tokens(length));
}

} // namespace ruvo
