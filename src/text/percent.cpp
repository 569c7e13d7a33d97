/*
 * Turns bytes into their percent-encoded form and back, one byte at a time, with no regard to
 * character boundaries, so a multi-byte UTF-8 character becomes several "%XX" groups.
 */
#include "text/percent.h"

#include "text/utf8.h"

namespace ruvo
{

std::string percent_encode(std::string_view bytes, std::string_view also_keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::string_view("-._~").find(c) != std::string_view::npos ||
                           also_keep.find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            url += '%';
            // High four bits first: "/" is 0x2F, so it becomes "%2F".
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
    return url;
}

std::string percent_decoded(std::string_view text, bool plus_is_space)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text; a "%" among the last two bytes falls through and
        // is copied.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hex_digit_value(text[i + 1]);
            const int low = hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // Only a literal "+" gets here: one written as "%2B" was decoded above and stays a plus.
        bytes.push_back(plus_is_space && c == '+' ? ' ' : c);
    }
    return bytes;
}

} // namespace ruvo
