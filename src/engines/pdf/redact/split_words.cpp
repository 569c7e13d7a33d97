#include "engines/pdf/redact/split_words.h"

#include <locale.h>
#include <wctype.h>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

char32_t fold(char32_t code)
{
    // One Unicode locale for the whole process, whatever locale the program runs in.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (code < 0x80) return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    if (unicode == nullptr) return code;
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), unicode));
}

bool is_hyphen(char32_t code)
{
    return code == '-' || code == 0x00AD || code == 0x2010 || code == 0x2011;
}

bool is_line_break(char32_t code)
{
    return code == '\r' || code == '\n';
}

// Where the text of a line-end hyphen ends (the first character of the next line), or
// `at` when the character at `at` is no such hyphen. PDFium marks the hyphens it
// recognises (and writes them as U+0002); a plain hyphen followed only by the line
// break PDFium added counts too.
std::size_t after_line_end_hyphen(const std::vector<LayerChar>& chars, std::size_t at)
{
    const LayerChar& c = chars[at];
    std::size_t next = at + 1;
    if (c.hyphen || c.code == 0x0002) {
        while (next < chars.size() && chars[next].generated)
            ++next;
        return next;
    }
    if (!is_hyphen(c.code)) return at;
    bool broken = false;
    while (next < chars.size() && chars[next].generated && is_line_break(chars[next].code)) {
        broken = true;
        ++next;
    }
    return broken && next < chars.size() ? next : at;
}

// Non-overlapping occurrences of `term` in `text`, as index ranges of `text`.
template <typename Visit> void find_all(const std::u32string& text, const std::u32string& term, Visit visit)
{
    if (term.empty()) return;
    std::size_t from = 0;
    while (from + term.size() <= text.size()) {
        const std::size_t at = text.find(term, from);
        if (at == std::u32string::npos) return;
        visit(at);
        from = at + term.size();
    }
}

} // namespace

std::u32string folded_term(std::string_view utf8)
{
    std::u32string term = decode_utf8(utf8);
    for (char32_t& code : term)
        code = fold(code);
    return term;
}

std::vector<LayerRange> matches_across_hyphens(const std::vector<LayerChar>& chars, const std::u32string& term)
{
    // The text with every line-end hyphen and its line break taken out, and where each
    // character of it sits in the page's text.
    std::u32string joined;
    std::vector<int> source;
    bool any_hyphen = false;
    for (std::size_t i = 0; i < chars.size();) {
        const std::size_t next = after_line_end_hyphen(chars, i);
        if (next != i) {
            any_hyphen = true;
            i = next;
            continue;
        }
        joined.push_back(fold(chars[i].code));
        source.push_back(static_cast<int>(i));
        ++i;
    }
    std::vector<LayerRange> matches;
    if (!any_hyphen) return matches;
    find_all(joined, term, [&](std::size_t at) {
        const int first = source[at];
        const int last = source[at + term.size() - 1];
        const int count = last - first + 1;
        if (count > static_cast<int>(term.size())) matches.push_back({first, count});
    });
    return matches;
}

std::size_t count_matches(std::string_view utf8, const std::u32string& term)
{
    std::size_t count = 0;
    find_all(folded_term(utf8), term, [&](std::size_t) { ++count; });
    return count;
}

} // namespace ruvo
