/*
 * Splits a report into tokens at white space and quote marks and swaps those that look like a path
 * or an e-mail address for placeholders, copying the separators unchanged. The text goes through
 * valid_utf8 first, because the decoder that finds separators and counts characters relies on
 * correct lead bytes. The user name is replaced afterwards across the joined result, and the
 * length cut comes last, so it counts the placeholders too.
 */
#include "crash/scrub.h"

#include <array>
#include <cstdlib>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kMaxReportCharacters = 4000;

// Decodes one code point of valid UTF-8 at `at` and moves `at` past it.
char32_t next_code_point(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone gives the length: 0xC3 0xA9 is two bytes, and 0x03 shifted by 6 with
    // 0x29 added gives U+00E9.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    at += length;
    return value;
}

// Unicode's White_Space property.
bool is_separator(char32_t c)
{
    return is_white_space(c) || c == U'"' || c == U'\'' || c == U'`';
}

bool is_trailing_punctuation(char c)
{
    return c == ',' || c == '.' || c == ')' || c == ':' || c == ';';
}

// Folders whose paths name the user or their files. The Linux mount and home
// places join the ones every report format knows.
constexpr std::array<std::string_view, 9> kPrivatePrefixes = {"/home/",  "/Users/", "/tmp/",       "\\\\",     "/root/",
                                                              "/media/", "/mnt/",   "/run/media/", "/var/tmp/"};

bool is_path_like(std::string_view token)
{
    std::size_t at = 0;
    if (!token.empty()) next_code_point(token, at);
    // A drive path has a colon and a slash right after its first character, as in "C:\" or "C:/".
    if (at + 1 < token.size() && token[at] == ':' && (token[at + 1] == '\\' || token[at + 1] == '/')) return true;
    for (const std::string_view prefix : kPrivatePrefixes) {
        if (token.starts_with(prefix)) return true;
    }
    return false;
}

std::string scrub_token(std::string_view token)
{
    // Closing punctuation is set aside and put back at the end: "/tmp/a.png)," becomes "<path>),".
    std::size_t keep = token.size();
    while (keep > 0 && is_trailing_punctuation(token[keep - 1]))
        --keep;
    // Neighbouring separators give empty tokens; returning here also keeps word.back() below from
    // meeting an empty word.
    if (keep == 0) return std::string(token);
    const std::string_view word = token.substr(0, keep);
    const std::string_view trailing = token.substr(keep);

    std::string result;
    if (is_path_like(word)) {
        std::size_t source = word.find("src\\");
        if (source == std::string_view::npos) source = word.find("src/");
        // A final digit marks a line number: "/home/a/src/x.cpp:42" becomes "src/x.cpp:42", while
        // "/home/a/src/x.cpp" becomes "<path>".
        const char last = word.back();
        // A source location says where in the program it failed, not where the user keeps files.
        result = source != std::string_view::npos && last >= '0' && last <= '9' ? std::string(word.substr(source))
                                                                                : "<path>";
    } else if (word.find('@') != std::string_view::npos && word.find('.') != std::string_view::npos) {
        result = "<email>";
    } else {
        result = word;
    }
    result += trailing;
    return result;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text; otherwise the name "user" would be found again
    // inside "<user>" without end. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string first_characters(const std::string& text, std::size_t count)
{
    // Counts code points, not bytes, so the cut never splits a character.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        next_code_point(text, at);
    return text.substr(0, at);
}

} // namespace

std::string scrub_report(std::string_view raw, std::optional<std::string_view> user_name)
{
    const std::string text = valid_utf8(raw);
    std::string result;
    result.reserve(text.size());
    std::size_t token_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (is_separator(next_code_point(text, at))) {
            result += scrub_token(std::string_view(text).substr(token_start, start - token_start));
            result.append(text, start, at - start);
            token_start = at;
        }
    }
    // The last token has no separator after it to trigger the loop.
    result += scrub_token(std::string_view(text).substr(token_start));
    // A shorter name would hit ordinary words: "al" would turn "signal" into "sign<user>".
    if (user_name && user_name->size() > 2) replace_all(result, *user_name, "<user>");
    return first_characters(result, kMaxReportCharacters);
}

std::optional<std::string> report_user_name()
{
    for (const char* variable : {"USER", "LOGNAME"}) {
        // A variable that is set but empty counts as missing, so the next one is tried.
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

} // namespace ruvo
