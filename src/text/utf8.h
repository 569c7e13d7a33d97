#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruvo
{

// Whether the bytes are valid UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

// The code points of the bytes read as UTF-8: every byte that does not start a valid
// sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// Writes a code point as UTF-8 at `out` (room for 4 bytes) and answers how many
// bytes it took. Surrogates and values past U+10FFFF, which UTF-8 cannot carry,
// become U+FFFD.
std::size_t encode_utf8(char32_t code, char* out);

// Length of the valid UTF-8 sequence that starts at bytes[i] (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when none does.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

// The number of code points in UTF-8 text: every byte but the continuation bytes
// (10xxxxxx) starts one. Limits on text count these, not bytes.
std::size_t utf8_char_count(std::string_view text);

// True for the characters with Unicode's White_Space property.
bool is_white_space(char32_t c);

// Appends a code point as UTF-8, as encode_utf8 writes it.
void append_utf8(std::string& text, char32_t code);

// Appends Latin-1 bytes as UTF-8.
void append_latin1(std::string& text, std::string_view bytes);

// Appends `count` UTF-16 code units, `unit(i)` being the i-th, as UTF-8: surrogate
// pairs joined, a surrogate without its partner written as U+FFFD.
template <typename UnitAt> void append_utf16(std::string& text, std::size_t count, UnitAt unit)
{
    for (std::size_t i = 0; i < count; ++i) {
        char32_t code = static_cast<char16_t>(unit(i));
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count) {
            const char32_t low = static_cast<char16_t>(unit(i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        append_utf8(text, code);
    }
}

// The value of a hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// The text without leading and trailing white space (ASCII and Unicode spaces).
std::string_view trim_space(std::string_view text);

} // namespace ruvo
