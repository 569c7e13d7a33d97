#pragma once

#include <string>
#include <string_view>

namespace ruvo {

// The bytes as UTF-8 text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& text, char32_t code);

// The text without leading and trailing white space (ASCII and Unicode spaces).
std::string_view trim_space(std::string_view text);

}  // namespace ruvo
