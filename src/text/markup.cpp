/*
 * Copies text byte by byte into markup, replacing four characters with entities and dropping most
 * control bytes; markup_text is the same on a fresh string.
 */
#include "text/markup.h"

namespace ruvo
{

void append_markup_text(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, since bytes of multi-byte UTF-8 characters would be negative in a
        // signed char and be dropped here.
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
}

std::string markup_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    append_markup_text(out, text);
    return out;
}

} // namespace ruvo
