/*
 * Lowers text one code point at a time: utf8_sequence_length finds the next valid sequence, decode
 * turns it into a code point, the C library maps it and append_utf8 writes it back.
 */
#include "text/unicode_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

locale_t unicode_locale()
{
    // Created once, on first use, and kept for the life of the process; the "C" locale stands in
    // where "C.UTF-8" cannot be had.
    static const locale_t unicode = [] {
        locale_t found = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return found != static_cast<locale_t>(nullptr) ? found : ::newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return unicode;
}

// The code point of a valid sequence of `length` bytes.
char32_t decode(std::string_view sequence)
{
    const auto lead = static_cast<std::uint8_t>(sequence[0]);
    if (sequence.size() == 1) return lead;
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t code = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k)
        code = (code << 6) | (static_cast<std::uint8_t>(sequence[k]) & 0x3F);
    return code;
}

} // namespace

std::string unicode_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            append_utf8(out, U'\uFFFD');
            ++i;
            continue;
        }
        const char32_t code = decode(text.substr(i, length));
        i += length;
        // Handled apart because towlower_l can return only one code point.
        if (code == U'\u0130') { // the one letter whose lower case is two code points: i + combining dot
            out += "i\xCC\x87";
            continue;
        }
        append_utf8(out, static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), unicode_locale())));
    }
    return out;
}

} // namespace ruvo
