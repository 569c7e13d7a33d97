#pragma once
// Words a line-end hyphen splits ("SECRET-" at the end of one line, "WORD" on the
// next), which the engine's own search does not find whole, and words in texts that
// are not drawn at all (a note's contents). Letter case is ignored, as the engine's
// search ignores it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// One character of a page's text layer as PDFium gives it.
struct LayerChar {
    char32_t code = 0;
    bool generated = false; // a space or line break PDFium added between text pieces
    bool hyphen = false;    // PDFium took it for a hyphen that splits a word at the line end
};

// Characters [first, first + count) of the page's text layer.
struct LayerRange {
    int first = 0;
    int count = 0;
    friend bool operator==(const LayerRange&, const LayerRange&) = default;
};

// The term in lower case, as UTF-32, for the searches below.
std::u32string folded_term(std::string_view utf8);

// The matches of the term that run across a line-end hyphen, the hyphen and the line
// break after it left out of the comparison; matches that do not cross one are not
// given (the engine's search finds those). Matches do not overlap.
std::vector<LayerRange> matches_across_hyphens(const std::vector<LayerChar>& chars, const std::u32string& term);

// How many times the term occurs in the UTF-8 text, without overlaps.
std::size_t count_matches(std::string_view utf8, const std::u32string& term);

} // namespace ruvo
