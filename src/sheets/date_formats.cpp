/*
 * Tells date formats from plain number formats, by scanning the format code where the workbook
 * gives one and by the built-in id otherwise. DateStyles::resolve() runs that choice once per
 * style, so that is_date() is a mere lookup.
 */
#include "sheets/date_formats.h"
#include "text/ascii.h"

namespace ruvo::sheets
{
namespace
{

bool is_elapsed_time(std::string_view bracketed)
{
    if (bracketed.empty()) return false;
    const char first = ascii_lower(bracketed[0]);
    if (first != 'h' && first != 'm' && first != 's') return false;
    // One letter repeated throughout: "hh" passes, while "Magenta" starts with m but fails at its
    // a.
    for (char c : bracketed) {
        if (ascii_lower(c) != first) return false;
    }
    return true;
}

} // namespace

bool is_builtin_date_format(std::uint32_t id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

bool is_date_format_code(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            // An unclosed quote hides the rest of the code, and no date letter came before it.
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is literal text, a space width or a fill
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            // Colours, conditions and locales are skipped; [h], [mm], [ss] are durations.
            if (is_elapsed_time(code.substr(i + 1, close - i - 1))) return true;
            i = close;
        } else {
            const char l = ascii_lower(c);
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
        }
    }
    return false;
}

void DateStyles::resolve()
{
    style_is_date_.assign(style_formats_.size(), false);
    for (std::size_t i = 0; i < style_formats_.size(); ++i) {
        const std::uint32_t id = style_formats_[i];
        const auto code = codes_.find(id);
        // A code from the workbook outranks the built-in meaning of its id: id 14 given as "0.00"
        // is a number.
        style_is_date_[i] = code != codes_.end() ? is_date_format_code(code->second) : is_builtin_date_format(id);
    }
}

} // namespace ruvo::sheets
