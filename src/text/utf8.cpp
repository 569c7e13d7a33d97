/*
 * Checks, decodes, encodes and trims UTF-8. utf8_sequence_length alone decides what is
 * well-formed: is_valid_utf8, valid_utf8 and decode_utf8 step through the bytes by its answer, and
 * on 0 the latter two write U+FFFD and move on one byte. In the other direction encode_utf8 makes
 * the bytes, and append_utf8 and append_latin1 go through it. White space is listed twice, as byte
 * strings for trim_space and as code points for is_white_space, and the two lists must name the
 * same characters.
 */
#include "text/utf8.h"

#include <array>
#include <cstdint>

namespace ruvo
{
namespace
{

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The characters with Unicode's White_Space property, in UTF-8.
constexpr std::array<std::string_view, 25> white_space = {" ",
                                                          "\t",
                                                          "\n",
                                                          "\v",
                                                          "\f",
                                                          "\r",
                                                          "\xC2\x85",
                                                          "\xC2\xA0",
                                                          "\xE1\x9A\x80",
                                                          "\xE2\x80\x80",
                                                          "\xE2\x80\x81",
                                                          "\xE2\x80\x82",
                                                          "\xE2\x80\x83",
                                                          "\xE2\x80\x84",
                                                          "\xE2\x80\x85",
                                                          "\xE2\x80\x86",
                                                          "\xE2\x80\x87",
                                                          "\xE2\x80\x88",
                                                          "\xE2\x80\x89",
                                                          "\xE2\x80\x8A",
                                                          "\xE2\x80\xA8",
                                                          "\xE2\x80\xA9",
                                                          "\xE2\x80\xAF",
                                                          "\xE2\x81\x9F",
                                                          "\xE3\x80\x80"};

// Length of the white-space character that starts at text[i], or 0.
std::size_t space_length_at(std::string_view text, std::size_t i)
{
    // No entry is a prefix of another, so the order of the table does not matter. Near the end of
    // the text substr returns fewer bytes, which then match no longer entry.
    for (std::string_view s : white_space) {
        if (text.substr(i, s.size()) == s) return s.size();
    }
    return 0;
}

} // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    // The caller must pass an i below bytes.size(), as nothing checks it before this read.
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing past U+10FFFF
    } else {
        // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could begin only overlong forms, and
        // 0xF5 upward would go past U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as invalid; this also keeps the reads
    // below in bounds.
    if (i + length > bytes.size()) return 0;
    // Only the second byte has a range that depends on the lead. E0 80 80 fails here as overlong,
    // since 0x80 is below 0xA0, and ED A0 80 fails as a surrogate.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::size_t utf8_char_count(std::string_view text)
{
    std::size_t n = 0;
    // The comparison adds 1 or 0: "é" is C3 A9, where C3 counts and A9 does not. The text is not
    // validated, so stray continuation bytes go uncounted.
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void append_latin1(std::string& text, std::string_view bytes)
{
    // Latin-1 values equal the first 256 code points, so 0xE9 becomes C3 A9. Without the cast a
    // negative char would turn into a huge code and end up as U+FFFD.
    for (char b : bytes)
        append_utf8(text, static_cast<unsigned char>(b));
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) {
            out += replacement;
            // Advancing a single byte lets a valid character right after a broken one survive: E2
            // 82 41 gives two U+FFFD and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::u32string decode_utf8(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i + k])); };
        // Indexed by sequence length; entry 0 is never used, as length 0 was handled above. Each
        // mask strips the length marker from the lead byte.
        static constexpr char32_t lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t code = byte(0) & lead_mask[length];
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (byte(k) & 0x3F);
        out += code;
        i += length;
    }
    return out;
}

std::size_t encode_utf8(char32_t code, char* out)
{
    // Replaced before the size is chosen, so U+FFFD takes the three-byte branch below.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        // Six bits go to each continuation byte and the rest to the lead: U+20AC splits into 2,
        // 0x02 and 0x2C, giving E2 82 AC.
        out[0] = static_cast<char>(0xE0 | code >> 12);
        out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

void append_utf8(std::string& text, char32_t code)
{
    char bytes[4];
    // The arguments are evaluated before append runs, so the buffer is filled by the time it is
    // read.
    text.append(bytes, encode_utf8(code, bytes));
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Negative, so callers can tell a non-digit from the digit 0.
    return -1;
}

std::string_view trim_space(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = space_length_at(text, 0);
        if (length == 0) break;
        text.remove_prefix(length);
    }
    // A white-space character at the end is one, two or three bytes long.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        // The start of the last character is unknown from the end, so each possible length is
        // tried. After a hit the outer loop starts again on the shortened text; a pass without one
        // ends it.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            // The match must reach exactly to the end: for "x a" the two-byte try finds a space of
            // length 1, not 2, and nothing is cut.
            if (space_length_at(text, text.size() - back) == back) {
                text.remove_suffix(back);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

} // namespace ruvo
