/*
 * Converts bytes to padded Base64 text and back, working in groups of three bytes and four
 * characters through a 24-bit number. The decoder is strict: it refuses whitespace, missing
 * padding and nonzero unused bits, so each byte string has exactly one text it accepts.
 */
#include "text/base64.h"

#include <cstdint>

namespace ruvo
{

namespace
{

// The 6-bit value of a Base64 character, or -1.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string base64_encode(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes go through uint8_t first, because a negative char would spread its sign bits
        // over the group. "Man" becomes 0x4D616E and then "TWFu".
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing ones count as zero: "M" gives "TQ==" and "Ma"
        // gives "TWE=".
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Text that is not empty has at least four characters here, so looking at the second to last
    // is within bounds.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padding counts as zero bits. An '=' anywhere else reaches sextet, which answers -1,
            // and the text is refused.
            const int value = k < digits ? sextet(text[i + k]) : 0;
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // A padded group's unused low bits must be zero, or two texts would give the same bytes.
        if (padding > 0 && last && (group & (padding == 2 ? 0xFFFFu : 0xFFu)) != 0) return std::nullopt;
        bytes += static_cast<char>(group >> 16 & 0xFF);
        // Two digits carry one byte, three carry two and four carry three, so "TWE=" yields just
        // "Ma".
        if (digits > 2) bytes += static_cast<char>(group >> 8 & 0xFF);
        if (digits > 3) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

} // namespace ruvo
