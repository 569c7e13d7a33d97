#pragma once
// Long texts reach the model in pieces that fit its context.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// The text in chunks of at most `max_chars` Unicode characters, cut between paragraphs
// (blank lines) where possible and between words inside a longer paragraph, whose words
// are then joined by single spaces. A single word longer than the maximum is a chunk of
// its own. Chunks neither start nor end with white space; white space alone gives none.
std::vector<std::string> chunk_text(std::string_view text, std::size_t max_chars);

} // namespace ruvo
