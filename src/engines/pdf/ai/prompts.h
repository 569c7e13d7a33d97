#pragma once
// What the assistant model is asked, in its chat format.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/pdf/pdf_options.h"

namespace ruvo
{

// Which chunk of how many a partial summary is about, counted from 1.
struct ChunkPosition {
    std::size_t number = 0;
    std::size_t of = 0;
};

// A summary of the text, in Markdown and in the text's language; a chunk of a longer
// document says which one it is.
std::string summary_prompt(std::string_view text, SummaryLength length, std::optional<ChunkPosition> part);
// One summary made of partial ones, numbered "Part 1:" and on.
std::string combine_prompt(const std::vector<std::string>& summaries, SummaryLength length);
// The chunk in the named language, nothing else.
std::string translation_prompt(std::string_view language, std::string_view chunk);

} // namespace ruvo
